// First run: a database without operators asks for its first administrator before anyone can log in.
// The page's log-in stays hidden until the administrator is set up; then the page starts again with
// the administrator's session.
const form = document.createElement("form");
form.id = "setup";
form.className = "login";
form.hidden = true;
form.innerHTML = `
  <h1>首次运行：设置系统管理员</h1>
  <p>数据库中还没有操作员。请设置第一个系统管理员，再用他建立操作员、权限和基础数据。</p>
  <label>管理员代码 <input name="code" autocomplete="username" required maxlength="20"></label>
  <label>姓名 <input name="name" required maxlength="50"></label>
  <label>密码（至少8个字符） <input name="password" type="password" autocomplete="new-password" required></label>
  <label>再次输入密码 <input name="password2" type="password" autocomplete="new-password" required></label>
  <p class="login-error" role="alert" aria-live="assertive"></p>
  <button type="submit">建立管理员并登录</button>`;

async function post(body) {
  const res = await fetch("/api/setup", { method: "POST", credentials: "same-origin",
    headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  const data = await res.json().catch(() => null);
  if (!res.ok) throw new Error((data && data.error) || res.statusText);
}

form.addEventListener("submit", async (e) => {
  e.preventDefault();
  const error = form.querySelector(".login-error");
  const button = form.querySelector("button");
  error.textContent = "";
  if (form.password.value !== form.password2.value) {
    error.textContent = "两次输入的密码不一致";
    return;
  }
  button.disabled = true;
  try {
    await post({ code: form.code.value.trim(), name: form.querySelector("[name=name]").value.trim(), password: form.password.value,
      password2: form.password2.value });
    location.reload();
  } catch (err) {
    error.textContent = err.message;
    button.disabled = false;
  }
});

async function check() {
  try {
    const res = await fetch("/api/setup", { credentials: "same-origin" });
    const data = await res.json();
    if (!data.needed) return;
  } catch {
    return;
  }
  document.body.classList.add("needs-setup");
  document.body.prepend(form);
  form.hidden = false;
  form.code.focus();
}

check();
