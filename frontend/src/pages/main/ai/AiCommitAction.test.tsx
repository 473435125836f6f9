import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import { CommitBox, type CommitBoxProps } from "../commit-box/CommitBox";
import { installAiBackend } from "./ai-test-backend";

function props(overrides: Partial<CommitBoxProps> = {}): CommitBoxProps {
  return {
    repoPath: "/repo",
    stagedCount: 1,
    selectedAction: "commit",
    recommendedLength: 72,
    commitAndPushOffered: false,
    onCommit: vi.fn(() => Promise.resolve(true)),
    onSelectAction: vi.fn(),
    committing: false,
    busy: false,
    headMessage: "",
    mergeMessage: null,
    mergeInProgress: false,
    rebaseInProgress: false,
    cherryPickInProgress: false,
    revertInProgress: false,
    fetchRecovery: vi.fn(() => Promise.resolve(null)),
    aiEnabled: true,
    aiConfigured: true,
    onConfigureAi: vi.fn(),
    ...overrides,
  };
}

async function type(field: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value")!.set!;
  await act(async () => {
    setter.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const subject = (root: ParentNode) => root.querySelector<HTMLInputElement>(".commit-box__subject")!;
const body = (root: ParentNode) => root.querySelector<HTMLTextAreaElement>(".commit-box__body")!;
const generate = (root: ParentNode) => root.querySelector<HTMLButtonElement>(".ai-commit-action__generate")!;
const status = (root: ParentNode) => root.querySelector(".ai-commit-action__status")?.textContent ?? null;

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
});

describe("the AI commit action in the commit box", () => {
  it("shows nothing while AI is off, and Configure AI while it is not configured", async () => {
    installAiBackend();
    const view = await renderForTest(<CommitBox {...props({ aiEnabled: false })} />);
    expect(view.container.querySelector(".ai-commit-action")).toBeNull();
    const onConfigureAi = vi.fn();
    await view.rerender(<CommitBox {...props({ aiConfigured: false, onConfigureAi })} />);
    const configure = view.container.querySelector<HTMLButtonElement>(".ai-commit-action__configure")!;
    expect([configure.textContent, configure.title]).toEqual([
      "Configure AI",
      "Open Settings to configure the AI extension",
    ]);
    expect(view.container.querySelector(".ai-commit-action__generate")).toBeNull();
    await click(configure);
    expect(onConfigureAi).toHaveBeenCalledOnce();
  });

  it("fills subject and body from the generated message, and Undo AI message puts the old text back", async () => {
    const backend = installAiBackend({ dialogs: ["Replace"] });
    const { container } = await renderForTest(<CommitBox {...props()} />);
    await settle();
    await type(subject(container), "WIP");
    await click(generate(container));
    await settle();
    expect([subject(container).value, body(container).value]).toEqual(["Add the parser", "It reads the header."]);
    expect(backend.argsOf("generate_ai_commit_messages")[0]).toMatchObject({ request: { existingMessage: "WIP" } });

    await click(byText(container, "button", "Undo AI message"));
    expect([subject(container).value, body(container).value]).toEqual(["WIP", ""]);
    expect(byText(container, "button", "Undo AI message")).toBeUndefined();
  });

  it("forgets the undo snapshot once the user types", async () => {
    installAiBackend();
    const { container } = await renderForTest(<CommitBox {...props()} />);
    await settle();
    await click(generate(container));
    await settle();
    expect(byText(container, "button", "Undo AI message")).toBeDefined();
    await type(body(container), "edited");
    expect(byText(container, "button", "Undo AI message")).toBeUndefined();
  });

  it("stops a run when the message is typed into, cancelling the held operation", async () => {
    const backend = installAiBackend({ pending: { generate_ai_commit_messages: new Promise(() => undefined) } });
    const { container } = await renderForTest(<CommitBox {...props()} />);
    await settle();
    await click(generate(container));
    await settle();
    expect(status(container)).toBe("Collecting bounded context · 0 seconds");
    expect(generate(container).textContent).toBe("Cancel");
    await type(subject(container), "Fix");
    const [request] = backend.argsOf("generate_ai_commit_messages");
    expect(backend.argsOf("cancel_ai_operation")).toEqual([
      { operationId: (request?.request as { operationId: string }).operationId },
    ]);
    expect(status(container)).toBe("The commit message changed while Pelmor was generating. Generate again.");
    expect(container.querySelector('.ai-commit-action__status--error[role="alert"]')).not.toBeNull();
  });

  it("keeps the box busy while a run goes: no commit and no amend", async () => {
    installAiBackend({ pending: { generate_ai_commit_messages: new Promise(() => undefined) } });
    const { container } = await renderForTest(<CommitBox {...props()} />);
    await type(subject(container), "");
    await settle();
    await click(generate(container));
    await settle();
    const amend = container.querySelector<HTMLInputElement>(".commit-box__amend input")!;
    await click(amend);
    expect(amend.checked).toBe(false);
    expect(container.querySelector<HTMLButtonElement>(".commit-box__primary")!.disabled).toBe(true);
  });

  it("cancels from the button and when the staged changes change, without an error", async () => {
    const backend = installAiBackend({ pending: { generate_ai_commit_messages: new Promise(() => undefined) } });
    const view = await renderForTest(<CommitBox {...props()} />);
    await settle();
    await click(generate(view.container));
    await settle();
    await click(generate(view.container));
    expect(backend.argsOf("cancel_ai_operation")).toHaveLength(1);
    expect(status(view.container)).toBeNull();

    await click(generate(view.container));
    await settle();
    await view.rerender(<CommitBox {...props({ stagedCount: 2 })} />);
    expect(backend.argsOf("cancel_ai_operation")).toHaveLength(2);
    expect(generate(view.container).textContent).toBe("Generate");
  });

  it("sends the workflow of the box: amend first, then the operation in progress", async () => {
    const backend = installAiBackend();
    const { container } = await renderForTest(<CommitBox {...props({ revertInProgress: true })} />);
    await settle();
    await click(generate(container));
    await settle();
    expect(backend.argsOf("generate_ai_commit_messages")[0]).toMatchObject({ request: { workflow: "Revert" } });
  });
});
