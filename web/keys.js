// Browser keys to the framework's virtual key codes and shift state.
const NAMED = {
  Backspace: 8, Tab: 9, Enter: 13, Escape: 27, " ": 32, PageUp: 33, PageDown: 34, End: 35, Home: 36,
  ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Insert: 45, Delete: 46,
};

export function virtualKey(e) {
  if (NAMED[e.key] !== undefined) return NAMED[e.key];
  const f = /^F([1-9]|1[0-2])$/.exec(e.key);
  if (f) return 111 + Number(f[1]);
  if (/^Key[A-Z]$/.test(e.code)) return e.code.charCodeAt(3);
  if (/^Digit[0-9]$/.test(e.code)) return e.code.charCodeAt(5);
  return 0;
}

export function shiftState(e) {
  return (e.shiftKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.ctrlKey || e.metaKey ? 4 : 0);
}

// Keys the page never lets the browser handle itself: they go to the screens.
export function isCommandKey(e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return virtualKey(e) !== 0;
  return e.key !== " " && NAMED[e.key] !== undefined || /^F([1-9]|1[0-2])$/.test(e.key);
}
