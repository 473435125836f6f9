// Keys and clicks as the user makes them, through WebDriver's input actions: the page receives
// trusted events, with the modifier keys held down while the mouse clicks.

import type { Session } from "./webdriver.ts";

// The key codes WebDriver names the modifier keys by.
export const keys = { control: "\uE009", shift: "\uE008", alt: "\uE00A", escape: "\uE00C" } as const;

const elementKey = "element-6066-11e4-a52e-4f735466cecf";

// The session's own requests are private to it; these use the same endpoint.
function endpoint(session: Session): string {
  return `${(session as unknown as { base: string }).base}/session/${session.id}`;
}

async function post(session: Session, path: string, body: unknown): Promise<unknown> {
  const response = await fetch(`${endpoint(session)}${path}`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  const reply = (await response.json()) as { value: unknown };
  if (!response.ok) throw new Error(`${path}: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

async function perform(session: Session, actions: unknown[]): Promise<void> {
  await post(session, "/actions", { actions });
  await fetch(`${endpoint(session)}/actions`, { method: "DELETE" });
}

/** Clicks the first element that matches the selector with the primary button, the modifiers held. */
export async function clickWith(session: Session, selector: string, modifiers: string[] = []): Promise<void> {
  const element = (await post(session, "/element", { using: "css selector", value: selector })) as Record<
    string,
    string
  >;
  const pointer = [
    ...modifiers.map(() => ({ type: "pause", duration: 0 })),
    { type: "pointerMove", duration: 0, origin: { [elementKey]: element[elementKey] }, x: 0, y: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ];
  const keyboard = [
    ...modifiers.map((value) => ({ type: "keyDown", value })),
    { type: "pause", duration: 0 },
    { type: "pause", duration: 0 },
    { type: "pause", duration: 0 },
    ...modifiers.map((value) => ({ type: "keyUp", value })),
  ];
  await perform(session, [
    { type: "key", id: "keyboard", actions: keyboard },
    { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: pointer },
  ]);
}

/** Clicks with the primary button at a point of the page's viewport, whatever lies there. */
export async function clickAt(session: Session, x: number, y: number): Promise<void> {
  await perform(session, [
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", duration: 0, origin: "viewport", x, y },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
}

/** Presses the keys together and lets them go in reverse order, as a shortcut is typed. */
export async function pressKeys(session: Session, ...pressed: string[]): Promise<void> {
  await perform(session, [
    {
      type: "key",
      id: "keyboard",
      actions: [
        ...pressed.map((value) => ({ type: "keyDown", value })),
        ...[...pressed].reverse().map((value) => ({ type: "keyUp", value })),
      ],
    },
  ]);
}

/**
 * Types `text` into a React field a letter at a time, `gapMs` apart by the page's own clock: a pause
 * the page waits for after the last letter falls due after every letter, however busy the machine.
 */
export const typeLetters = (session: Session, selector: string, text: string, gapMs = 50) =>
  session.executeAsync<void>(
    `const [selector, text, gap, done] = arguments;
     const field = document.querySelector(selector);
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set;
     const type = (count) => {
       setter.call(field, text.slice(0, count));
       field.dispatchEvent(new Event("input", { bubbles: true }));
       if (count < text.length) setTimeout(() => type(count + 1), gap);
       else done();
     };
     type(1);`,
    selector,
    text,
    gapMs,
  );

/** Types into a React field the way the input event reaches it from a keyboard. */
export const typeInto = (session: Session, selector: string, value: string) =>
  session.execute<void>(
    `const field = document.querySelector(arguments[0]);
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set;
     setter.call(field, arguments[1]);
     field.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    value,
  );
