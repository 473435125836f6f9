import { afterEach, describe, expect, it } from "vitest";
import { suppressNativeContextMenu } from "./native-context-menu";

let restore = () => {};
afterEach(() => restore());

describe("suppressNativeContextMenu", () => {
  it.each([
    ["the page background", "#plain", true],
    ["a marked text field", "#field", false],
    ["an element inside a marked container", "#inner", false],
    ["a container marked false", "#off", true],
  ])("on %s blocks the native menu: %s", (_name, selector, blocked) => {
    document.body.innerHTML = `
      <p id="plain">text</p>
      <input id="field" data-allow-native-context-menu="true">
      <div data-allow-native-context-menu="true"><span id="inner">x</span></div>
      <div data-allow-native-context-menu="false"><span id="off">y</span></div>`;
    restore = suppressNativeContextMenu();
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.querySelector(selector)?.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(blocked);
  });
});
