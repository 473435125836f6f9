import { afterEach, describe, expect, it } from "vitest";
import { withdrawTooltipsOfPressedControls } from "./tooltip-withdrawal";

let stop = () => {};
afterEach(() => stop());

const $ = (selector: string) => {
  const element = document.querySelector(selector);
  if (!element) throw new Error(`no ${selector}`);
  return element;
};
const press = (selector: string) => $(selector).dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
const pointerOnto = (selector: string) => $(selector).dispatchEvent(new MouseEvent("pointerover", { bubbles: true }));
const pointerOffThePage = (selector: string) =>
  $(selector).dispatchEvent(new MouseEvent("pointerout", { bubbles: true, relatedTarget: null }));
// Attribute changes reach the watcher on the next microtask.
const observed = () => new Promise<void>((resolve) => queueMicrotask(resolve));
const titles = () =>
  Object.fromEntries(
    [...document.querySelectorAll("[id]")].map((element) => [element.id, element.getAttribute("title")]),
  );

function page(html: string) {
  document.body.innerHTML = html;
  stop = withdrawTooltipsOfPressedControls();
}

describe("withdrawTooltipsOfPressedControls", () => {
  it("keeps a pressed button's title off until the pointer has left it, and leaves other titles alone", () => {
    page(`
      <button id="graph" title="Show commit graph"><svg id="icon"></svg></button>
      <div id="row" title="src/a.txt">src/a.txt</div>
      <button id="other" title="Stage file"></button>`);
    press("#icon");
    expect(titles()).toMatchObject({ graph: null, row: "src/a.txt", other: "Stage file" });
    // Moves over the button itself or what it holds keep it pressed.
    pointerOnto("#icon");
    pointerOnto("#graph");
    expect(titles().graph).toBeNull();
    pointerOnto("#row");
    expect(titles()).toMatchObject({ graph: "Show commit graph", row: "src/a.txt", other: "Stage file" });
  });

  it.each([
    ["a plain element", `<div id="press" title="Path"></div>`, "Path"],
    ["a text field", `<input id="press" title="Search">`, "Search"],
    ["a link", `<a id="press" href="#x" title="Website"></a>`, null],
    ["a tab", `<div id="press" role="tab" title="Tags"></div>`, null],
    ["a menu item", `<div id="press" role="menuitem" title="/work/repo"></div>`, null],
  ])("on a press of %s leaves the title as %s", (_kind, html, left) => {
    page(html);
    press("#press");
    expect(titles().press).toBe(left);
  });

  it("takes the titles of the parts between the pressed point and the control, and gives them back together", () => {
    page(`
      <div id="row" title="row hint"><button id="button"><span id="label" title="label hint">Sync</span></button></div>
      <p id="away"></p>`);
    press("#label");
    expect(titles()).toMatchObject({ row: "row hint", button: null, label: null });
    pointerOffThePage("#label");
    expect(titles()).toMatchObject({ row: "row hint", label: "label hint" });
  });

  it("keeps a menu button's title off while its menu is open, however it was opened, and back once it shuts", async () => {
    page(`
      <button id="open" title="Open a repository" aria-haspopup="menu" aria-expanded="false"></button>
      <button id="section" title="origin" aria-expanded="false"></button>
      <div id="menu"><button id="item">Recent</button></div>`);
    // Opened from the keyboard: no press.
    $("#open").setAttribute("aria-expanded", "true");
    // A section that folds open is no popup: its title stays.
    $("#section").setAttribute("aria-expanded", "true");
    await observed();
    expect(titles()).toMatchObject({ open: null, section: "origin" });
    // The pointer comes back onto the button and goes again: the menu is still open.
    pointerOnto("#open");
    pointerOnto("#item");
    expect(titles().open).toBeNull();
    $("#open").setAttribute("aria-expanded", "false");
    await observed();
    expect(titles().open).toBe("Open a repository");
  });

  it("gives a menu button's title back when its menu shuts under a resting pointer", async () => {
    page(`<button id="open" title="Open in..." aria-haspopup="menu" aria-expanded="false"></button>`);
    press("#open");
    $("#open").setAttribute("aria-expanded", "true");
    await observed();
    expect(titles().open).toBeNull();
    $("#open").setAttribute("aria-expanded", "false");
    await observed();
    expect(titles().open).toBe("Open in...");
  });

  it("keeps off a title the page sets again while withdrawn, and gives back the newer text", async () => {
    page(`<button id="generate" title="Generate a message"></button><p id="away"></p>`);
    press("#generate");
    $("#generate").setAttribute("title", "Cancel");
    await observed();
    expect(titles().generate).toBeNull();
    pointerOnto("#away");
    expect(titles().generate).toBe("Cancel");
  });

  it("gives every title back when it stops", () => {
    page(`<button id="graph" title="Show commit graph"></button>`);
    press("#graph");
    stop();
    stop = () => {};
    expect(titles().graph).toBe("Show commit graph");
    press("#graph");
    expect(titles().graph).toBe("Show commit graph");
  });
});
