// Driving the settings window's page as a user does: its controls by their labels, its buttons by
// their texts, its status line, and opening and closing the window from the main window.

import assert from "node:assert/strict";

import { inWindow, invoke, subWindows, type Session } from "./webdriver.ts";

export const loadedText = "Loaded settings (including global Git config).";

// Sets a control's value the way a user's choice reaches React: through the value setter and the event.
export const setControl = (session: Session, label: string, value: string) =>
  session.execute<void>(
    `const control = document.querySelector('[aria-label="' + arguments[0] + '"]');
     if (!control) throw new Error("no control " + arguments[0]);
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(control), "value").set;
     setter.call(control, arguments[1]);
     control.dispatchEvent(new Event(control.tagName === "SELECT" ? "change" : "input", { bubbles: true }));`,
    label,
    value,
  );

export const controlValue = (session: Session, label: string) =>
  session.execute<string | null>(
    `const control = document.querySelector('[aria-label="' + arguments[0] + '"]'); return control ? control.value : null;`,
    label,
  );

export const clickButton = (session: Session, text: string) =>
  session.execute<void>(
    `const found = [...document.querySelectorAll("button")].find((b) => b.textContent === arguments[0] || b.title === arguments[0]);
     if (!found) throw new Error("no button " + arguments[0]);
     found.click();`,
    text,
  );

export const statusText = (session: Session) =>
  session.execute<string>(`return document.querySelector(".settings-window__status")?.textContent ?? "";`);

export const waitForStatus = (session: Session, expected: string | RegExp) =>
  session.waitFor(`the status ${String(expected)}`, async () => {
    const text = await statusText(session);
    return (typeof expected === "string" ? text === expected : expected.test(text)) && text;
  });

export async function openSettings(session: Session): Promise<void> {
  assert.deepEqual(await invoke(session, "open_sub_window", subWindows.settings), { ok: true, value: null });
  await session.waitFor(
    "the settings window shown",
    async () => (await invoke(session, "test_window_visible", { label: "settings" })).value === true,
  );
}

export async function closeSettings(session: Session): Promise<void> {
  await inWindow(session, "settings", () => clickButton(session, "Close"));
  await session.waitFor(
    "the settings window gone",
    async () => (await invoke(session, "test_window_visible", { label: "settings" })).value !== true,
  );
}
