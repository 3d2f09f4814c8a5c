// The shell's JSON API: session, snapshot, input (one at a time, in order), change notification.
let csrf = "";

export function setCsrf(token) { csrf = token || ""; }

export class ApiError extends Error {
  constructor(status, message) { super(message); this.status = status; }
}

async function call(method, path, body) {
  const init = { method, credentials: "same-origin", headers: {} };
  if (method !== "GET") {
    init.headers["Content-Type"] = "application/json";
    init.headers["X-CSRF-Token"] = csrf;
    init.body = JSON.stringify(body ?? {});
  }
  const res = await fetch(path, init);
  const text = await res.text();
  let data = null;
  try { data = text ? JSON.parse(text) : null; } catch { data = null; }
  if (!res.ok) throw new ApiError(res.status, (data && data.error) || res.statusText);
  return data;
}

export const api = {
  session: () => call("GET", "/api/session"),
  login: (code, password) => call("POST", "/api/login", { code, password }),
  logout: () => call("POST", "/api/logout", {}),
  snapshot: () => call("GET", "/api/snapshot"),
  changes: (since) => call("GET", `/api/changes?since=${since}`),
  input: (events) => call("POST", "/api/input", events),
  dismissFile: (id) => call("POST", "/api/file/dismiss", { id }),
  grid: (id, first, count) => call("GET", `/api/grid?id=${id}&first=${first}&count=${count}`),
};
