import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import "../../shared/i18n";
import { appendResultLog } from "../../shared/result-log";
import { repositoryName } from "./entry-view";
import { ResultLogPage } from "./ResultLogPage";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

let root: Root;
let container: HTMLDivElement;

function mount() {
  act(() => root.render(<ResultLogPage />));
}
const texts = (selector: string) => [...container.querySelectorAll(selector)].map((node) => node.textContent);
const button = (label: string) =>
  [...container.querySelectorAll("button")].find((node) => node.textContent === label) as HTMLButtonElement;
const click = (element: Element) => act(() => element.dispatchEvent(new MouseEvent("click", { bubbles: true })));

beforeEach(() => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  localStorage.clear();
  container = document.createElement("div");
  document.body.replaceChildren(container);
  root = createRoot(container);
});
afterEach(() => act(() => root.unmount()));

describe("the result-log window", () => {
  it("shows the entries newest first, with details, repository and backend", () => {
    appendResultLog("success", "Committed", "git-cli", "/home/u/proj/", "1 file changed");
    appendResultLog("error", "Push failed", "gix+cli-fallback", "C:\\work\\other");
    mount();

    expect(texts(".result-log__message")).toEqual(["Push failed", "Committed"]);
    expect(texts(".result-log__repo")).toEqual(["other", "proj"]);
    expect(container.querySelector(".result-log__repo")?.getAttribute("title")).toBe("C:\\work\\other");
    expect(texts(".result-log__backend")).toEqual(["gix+cli-fallback", "git cli"]);
    expect(container.querySelector(".result-log__backend--gix-cli-fallback")).not.toBeNull();
    expect(texts(".result-log__details pre")).toEqual(["1 file changed"]);
  });

  it("filters by level, keeping Clear enabled while the log has entries", () => {
    appendResultLog("info", "Fetched");
    mount();
    click(button("Errors"));
    expect(texts(".result-log__empty")).toEqual(["No results yet."]);
    expect(button("Clear").disabled).toBe(false);

    click(button("Clear"));
    expect(localStorage.getItem("pelmor.resultLogEntries")).toBe("[]");
    expect(button("Clear").disabled).toBe(true);
  });

  it("reads the log again when another window changes the storage", () => {
    mount();
    expect(texts(".result-log__message")).toEqual([]);
    appendResultLog("success", "Pulled");
    act(() => window.dispatchEvent(new StorageEvent("storage", { key: "pelmor.resultLogEntries" })));
    expect(texts(".result-log__message")).toEqual(["Pulled"]);
  });

  it("shows console lines, and messages with markup as plain text", () => {
    appendResultLog("error", "<img src=x onerror=alert(1)>", "gix", "/r", "out");
    mount();
    act(() => (container.querySelector("input[role=switch]") as HTMLInputElement).click());

    const line = container.querySelector(".result-log__console-line");
    expect(line?.querySelector("img")).toBeNull();
    expect(line?.textContent).toMatch(/^\[.+\]\[ERROR\]\[gix\]\[r\] <img src=x onerror=alert\(1\)>out$/);
  });
});

describe("repositoryName", () => {
  it.each([
    ["/home/u/proj", "proj"],
    ["/home/u/proj/", "proj"],
    ["C:\\work\\repo\\", "repo"],
    ["/", "/"],
  ])("%s is shown as %s", (path, name) => {
    expect(repositoryName(path)).toBe(name);
  });
});
