(function () {
  try {
    var root = document.documentElement;
    var mode = localStorage.getItem("pelmor.themeMode");
    if (mode === "Light") root.setAttribute("data-theme", "light");
    else if (mode === "Dark") root.setAttribute("data-theme", "dark");
    else if (!root.hasAttribute("data-theme")) {
      var dark = window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches;
      root.setAttribute("data-theme", dark ? "dark" : "light");
    }
  } catch (e) {}
})();
