// The placeholder page's script. It is served as JavaScript, so it keeps to
// the part of TypeScript that is plain JavaScript.
window.addEventListener("DOMContentLoaded", () => {
  const loading = document.getElementById("loading");
  if (loading) {
    loading.textContent = "Redirecting to Velvane...";
  }
});
