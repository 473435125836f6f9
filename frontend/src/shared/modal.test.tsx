import { act, useRef, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { renderForTest } from "../pages/main/changes/render-for-test";
import { useModal, type ModalOptions } from "./modal";

function Dialog(props: { options?: ModalOptions; children?: ReactNode; initialOnLast?: boolean }) {
  const dialog = useRef<HTMLDivElement>(null);
  const last = useRef<HTMLButtonElement>(null);
  useModal(dialog, { ...props.options, initialFocus: props.initialOnLast ? last : props.options?.initialFocus });
  return (
    <div ref={dialog} role="dialog" data-testid="dialog">
      {props.children ?? (
        <>
          <input aria-label="first" />
          <button type="button" disabled>
            disabled
          </button>
          <span hidden>
            <button type="button">hidden</button>
          </span>
          <button ref={last} type="button">
            last
          </button>
        </>
      )}
    </div>
  );
}

const press = (key: string, shiftKey = false) =>
  act(async () => {
    document.activeElement?.dispatchEvent(new KeyboardEvent("keydown", { key, shiftKey, bubbles: true }));
  });

// The focused control's name; null when the focus is nowhere (on the body, whose text would name
// whatever it holds).
const focused = () => {
  const active = document.activeElement;
  if (!active || active === document.body) return null;
  return active.getAttribute("aria-label") ?? active.textContent;
};

async function openBeside(element: ReactNode) {
  const view = await renderForTest(
    <>
      <button type="button">opener</button>
    </>,
  );
  (view.container.querySelector("button") as HTMLButtonElement).focus();
  await view.rerender(
    <>
      <button type="button">opener</button>
      {element}
    </>,
  );
  return view;
}

describe("a modal dialog for the keyboard", () => {
  it("takes the focus on its first control, or the one it names, or one that focused itself", async () => {
    const cases: { element: ReactNode; expected: string }[] = [
      { element: <Dialog />, expected: "first" },
      { element: <Dialog initialOnLast />, expected: "last" },
      {
        element: (
          <Dialog>
            <button type="button">cancel</button>
            <button type="button" autoFocus>
              keep
            </button>
          </Dialog>
        ),
        expected: "keep",
      },
    ];
    for (const { element, expected } of cases) {
      await openBeside(element);
      expect(focused()).toBe(expected);
    }
  });

  it("takes the focus itself when it has no control", async () => {
    await openBeside(
      <Dialog>
        <p>Working…</p>
      </Dialog>,
    );
    expect(document.activeElement?.getAttribute("data-testid")).toBe("dialog");
  });

  it("wraps Tab and Shift+Tab at its ends, skipping disabled and hidden controls", async () => {
    await openBeside(<Dialog />);
    const cases: [string, boolean, string][] = [
      ["first", true, "last"],
      ["last", false, "first"],
    ];
    for (const [from, shift, to] of cases) {
      (
        document.querySelector(
          from === "first" ? "[role=dialog] input" : "[role=dialog] > button:last-of-type",
        ) as HTMLElement
      ).focus();
      expect(focused()).toBe(from);
      await press("Tab", shift);
      expect(focused()).toBe(to);
    }
  });

  it("brings back a focus that went outside: to its end from before it, to its start from after it", async () => {
    await openBeside(<Dialog />);
    const after = document.createElement("button");
    document.body.append(after);
    const cases: [HTMLElement, string][] = [
      [document.querySelector("button") as HTMLElement, "last"],
      [after, "first"],
    ];
    for (const [outside, expected] of cases) {
      await act(async () => outside.focus());
      expect(focused()).toBe(expected);
    }
  });

  it("calls onEscape and keeps the key from the window beneath; without it Escape closes nothing", async () => {
    const beneath = vi.fn();
    window.addEventListener("keydown", beneath);
    try {
      const onEscape = vi.fn();
      await openBeside(<Dialog options={{ onEscape }} />);
      await press("Escape");
      expect(onEscape).toHaveBeenCalledTimes(1);
      await openBeside(<Dialog options={{}} />);
      await press("Escape");
      expect(beneath).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener("keydown", beneath);
    }
  });

  it("hands the keyboard to the newest of two open dialogs, and back when it closes", async () => {
    const below = vi.fn();
    const above = vi.fn();
    const view = await openBeside(<Dialog options={{ onEscape: below }} />);
    await view.rerender(
      <>
        <button type="button">opener</button>
        <Dialog options={{ onEscape: below }} />
        <Dialog options={{ onEscape: above }} />
      </>,
    );
    await press("Escape");
    expect([below.mock.calls.length, above.mock.calls.length]).toEqual([0, 1]);
    await view.rerender(
      <>
        <button type="button">opener</button>
        <Dialog options={{ onEscape: below }} />
      </>,
    );
    await press("Escape");
    expect([below.mock.calls.length, above.mock.calls.length]).toEqual([1, 1]);
  });

  it("gives the focus back to where it was when it closes", async () => {
    const view = await openBeside(<Dialog />);
    expect(focused()).toBe("first");
    await view.rerender(<button type="button">opener</button>);
    expect(focused()).toBe("opener");
  });
});
