import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import { installAiBackend } from "./ai-test-backend";
import { AiCommitComposer, type AiCommitComposerProps } from "./AiCommitComposer";

function props(overrides: Partial<AiCommitComposerProps> = {}): AiCommitComposerProps {
  return {
    repoPath: "/repo",
    subjectLimit: 72,
    workflow: "Normal",
    message: "",
    actionBusy: false,
    onBusyChange: vi.fn(),
    onAccept: vi.fn(() => Promise.resolve(true)),
    onClose: vi.fn(),
    ...overrides,
  };
}

async function edit(field: Element | null | undefined, value: string) {
  const element = field as HTMLInputElement;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value")!.set!;
  await act(async () => {
    setter.call(element, value);
    element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

/** The control labelled `label` (the text before the control inside its label). */
const field = (label: string) =>
  [...document.querySelectorAll<HTMLLabelElement>(".ai-dialog__field")]
    .find((element) => element.firstChild?.textContent === label)
    ?.querySelector("input, select, textarea");
const button = (text: string) => byText(document.body, "button", text) as HTMLButtonElement | undefined;

afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
});

describe("the commit composer", () => {
  it("shows three candidates, lets one be chosen and accepts it, closing only when the box took it", async () => {
    installAiBackend({ candidates: ["feat: one", "feat: two <b>bold</b>", "feat: three"] });
    const onAccept = vi.fn(() => Promise.resolve(false));
    const onClose = vi.fn();
    const view = await renderForTest(<AiCommitComposer {...props({ onAccept, onClose })} />);
    await settle();
    expect(document.querySelector(".ai-dialog.ai-dialog--commit")).not.toBeNull();
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Close AI dialog");
    expect(button("Accept")?.disabled).toBe(true);
    await edit(field("Candidates"), "3");
    await click(button("Generate"));
    await settle();
    const labels = [...document.querySelectorAll(".ai-candidate__label")].map((label) => label.textContent);
    expect(labels).toEqual(["Candidate 1", "Candidate 2", "Candidate 3"]);
    expect(document.querySelector(".ai-candidate--selected .ai-candidate__text")?.textContent).toBe("feat: one");
    // Text from the provider stays text.
    expect(document.querySelector(".ai-candidates b")).toBeNull();
    expect(button("Regenerate")).toBeDefined();

    await click(document.querySelectorAll(".ai-candidate")[1]);
    await click(button("Accept"));
    expect(onAccept).toHaveBeenCalledWith("feat: two <b>bold</b>");
    expect(onClose).not.toHaveBeenCalled();
    onAccept.mockResolvedValue(true);
    await click(button("Accept"));
    expect(onClose).toHaveBeenCalledOnce();
    await view.unmount();
  });

  it("sends every control as typed, also type and scope hidden by another style", async () => {
    const backend = installAiBackend();
    backend.world.policy = {
      ...backend.world.policy,
      conventionalCommits: true,
      defaultCommitType: "feat",
      defaultCommitScope: "ui",
      defaultLanguage: "en",
    };
    await renderForTest(<AiCommitComposer {...props({ message: "WIP", workflow: "Merge" })} />);
    await settle();
    expect(field("Type")).toBeDefined();
    await edit(field("Style"), "FreeForm");
    expect(field("Type")).toBeUndefined();
    expect(field("Scope")).toBeUndefined();
    await edit(field("Issue key"), "PEL-7");
    await edit(field("Additional instruction"), "Mention the parser");
    await click(button("Generate"));
    await settle();
    const [request] = backend.argsOf("generate_ai_commit_messages");
    expect(request?.request).toEqual({
      repoPath: "/repo",
      subjectLimit: 72,
      operationId: expect.stringMatching(/^commit-\d+-[0-9a-f]+$/),
      candidateCount: 1,
      mode: "FreeForm",
      commitType: "feat",
      scope: "ui",
      language: "en",
      issueKey: "PEL-7",
      additionalInstruction: "Mention the parser",
      workflow: "Merge",
      existingMessage: "WIP",
    });
    // A single candidate is shown as the selected text.
    expect(document.querySelector("pre.ai-candidate--selected")?.textContent).toBe(
      "Add the parser\n\nIt reads the header.",
    );
  });

  it("saves style, type, scope and language trimmed as the repository's defaults", async () => {
    const backend = installAiBackend();
    await renderForTest(<AiCommitComposer {...props()} />);
    await settle();
    await edit(field("Style"), "ConventionalCommits");
    await edit(field("Type"), "  fix ");
    await edit(field("Scope"), " parser");
    await edit(field("Language"), "de  ");
    await click(button("Save as repository defaults"));
    await settle();
    expect(backend.argsOf("set_ai_repository_policy")[0]).toEqual({
      request: {
        repoPath: "/repo",
        policy: {
          ...backend.world.policy,
          conventionalCommits: true,
          commitMessageMode: "ConventionalCommits",
          defaultCommitType: "fix",
          defaultCommitScope: "parser",
          defaultLanguage: "de",
        },
      },
    });
    expect((field("Type") as HTMLInputElement).value).toBe("fix");
    expect(document.querySelector(".ai-dialog__status")?.textContent).toBe("Repository commit defaults saved");
  });

  it("asks for consent in the preview before it can generate", async () => {
    const backend = installAiBackend({ view: { consentRequired: true } });
    await renderForTest(<AiCommitComposer {...props()} />);
    await settle();
    expect(document.querySelector(".ai-preview__consent")?.textContent).toContain(
      "Allow Pelmor to send this previewed context to 127.0.0.1:4100.",
    );
    expect(button("Generate")?.disabled).toBe(true);
    await click(byText(document.body, ".ai-preview__consent button", "Allow this destination"));
    await settle();
    expect(backend.names()).toContain("grant_ai_consent");
    expect(button("Generate")?.disabled).toBe(false);
  });

  it("cancels its run when it is closed, and stays out of the way of the quick action", async () => {
    const backend = installAiBackend({ pending: { generate_ai_commit_messages: new Promise(() => undefined) } });
    const onBusyChange = vi.fn();
    const view = await renderForTest(<AiCommitComposer {...props({ onBusyChange })} />);
    await settle();
    await click(button("Generate"));
    await settle();
    expect(button("Generating...")?.disabled).toBe(true);
    expect(onBusyChange).toHaveBeenLastCalledWith(true);
    expect(document.querySelector(".ai-dialog__status")?.textContent).toBe("Collecting bounded context · 0 seconds");
    const id = (backend.argsOf("generate_ai_commit_messages")[0]?.request as { operationId: string }).operationId;
    await view.unmount();
    expect(backend.argsOf("cancel_ai_operation")).toEqual([{ operationId: id }]);

    await renderForTest(<AiCommitComposer {...props({ actionBusy: true })} />);
    await settle();
    expect(button("Generate")?.disabled).toBe(true);
  });
});
