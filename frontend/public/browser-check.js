// Tells the user when the web engine lacks what the pages need. A classic script for old engines:
// no modules, no arrow functions. Styles go through the CSSOM, which the page's policy allows.
(function () {
  function text(value) {
    return document.createTextNode(value);
  }

  function bold(value, colour) {
    var element = document.createElement("strong");
    element.style.color = colour;
    element.appendChild(text(value));
    return element;
  }

  function unsupportedMessage() {
    if (!window.CSS || typeof window.CSS.supports !== "function") {
      return [text("Your browser engine is too old to run this application.")];
    }
    var missing = [];
    if (!CSS.supports("display", "grid")) missing.push("CSS Grid");
    if (!CSS.supports("color", "var(--pelmor-check)")) missing.push("CSS Custom Properties");
    if (!CSS.supports("position", "sticky") && !CSS.supports("position", "-webkit-sticky")) {
      missing.push("position: sticky");
    }
    if (missing.length > 0) {
      return [text("Missing required CSS features: "), bold(missing.join(", "), "#e2e4eb"), text(".")];
    }
    // WebKitGTK reports a frozen version, so only Chromium engines are judged by their user agent.
    var agent = navigator.userAgent || "";
    var chrome = /Chrome\/(\d+)[\d.]*/.exec(agent);
    if (chrome && agent.indexOf("AppleWebKit/537.36") >= 0 && parseInt(chrome[1], 10) < 61) {
      var version = chrome[0].substring("Chrome/".length);
      return [
        text("Pelmor requires "),
        bold("Chromium 61+", "inherit"),
        text("."),
        document.createElement("br"),
        text("Your current version is "),
        bold("Chromium " + version, "#f87171"),
        text("."),
      ];
    }
    return null;
  }

  function showOverlay(message) {
    var overlay = document.createElement("div");
    var s = overlay.style;
    s.position = "fixed";
    s.top = "0";
    s.left = "0";
    s.right = "0";
    s.bottom = "0";
    s.background = "#0f1117";
    s.zIndex = "99999";
    s.fontFamily = "system-ui, -apple-system, sans-serif";
    s.display = "flex";
    s.alignItems = "center";
    s.justifyContent = "center";

    var card = document.createElement("div");
    var c = card.style;
    c.maxWidth = "480px";
    c.padding = "32px";
    c.background = "#161921";
    c.border = "1px solid #2a2e3e";
    c.borderRadius = "8px";
    c.textAlign = "center";

    var svgNs = "http://www.w3.org/2000/svg";
    var icon = document.createElementNS(svgNs, "svg");
    icon.setAttribute("width", "40");
    icon.setAttribute("height", "40");
    icon.setAttribute("viewBox", "0 0 24 24");
    var path = document.createElementNS(svgNs, "path");
    path.setAttribute("fill", "#f87171");
    path.setAttribute("d", "M12 2 1 21h22L12 2Zm1 15h-2v-2h2v2Zm0-4h-2V9h2v4Z");
    icon.appendChild(path);

    var heading = document.createElement("h1");
    heading.appendChild(text("Unsupported Browser Engine"));
    heading.style.fontSize = "18px";
    heading.style.fontWeight = "600";
    heading.style.color = "#f87171";
    heading.style.margin = "16px 0 8px";

    var body = document.createElement("p");
    for (var i = 0; i < message.length; i++) body.appendChild(message[i]);
    body.style.fontSize = "13px";
    body.style.color = "#8b8fa3";
    body.style.lineHeight = "1.6";
    body.style.margin = "0 0 12px";

    var hint = document.createElement("p");
    hint.appendChild(text("Please update your operating system to use a newer version."));
    hint.style.fontSize = "12px";
    hint.style.color = "#555972";
    hint.style.margin = "0";

    card.appendChild(icon);
    card.appendChild(heading);
    card.appendChild(body);
    card.appendChild(hint);
    overlay.appendChild(card);
    document.body.appendChild(overlay);
  }

  var message = unsupportedMessage();
  if (message) showOverlay(message);
})();
