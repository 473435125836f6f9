import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import { installAiBackend } from "./ai-test-backend";
import { AiWritingTools } from "./AiWritingTools";

async function edit(element: Element | null | undefined, value: string) {
  const field = element as HTMLInputElement;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value")!.set!;
  await act(async () => {
    setter.call(field, value);
    field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

const field = (label: string) =>
  [...document.querySelectorAll<HTMLLabelElement>(".ai-dialog__field")]
    .find((element) => element.firstChild?.textContent === label)
    ?.querySelector<HTMLInputElement>("input, select, textarea");
const button = (text: string) => byText(document.body, "button", text) as HTMLButtonElement | undefined;
const result = () => document.querySelector(".ai-writing__result-text");

afterEach(() => {
  vi.useRealTimers();
  delete (window as { webkit?: unknown }).webkit;
});

describe("the writing tools", () => {
  it("generates only after a preview, shows the result as text, and forgets both when the task changes", async () => {
    const backend = installAiBackend();
    await renderForTest(<AiWritingTools repoPath="/repo" onClose={vi.fn()} />);
    await settle();
    expect(button("Generate")?.disabled).toBe(true);
    expect(field("Base reference")).toBeUndefined();
    await click(button("Preview context"));
    await settle();
    expect(document.querySelector(".ai-preview__destination")?.textContent).toBe(
      "OpenAI-compatible via 127.0.0.1:4100",
    );
    await click(button("Generate"));
    await settle();
    expect(document.querySelector(".ai-writing__result-title")?.textContent).toBe("Generated preview");
    expect(result()?.textContent).toBe("## Review\n<b>not markup</b>");
    expect(document.querySelector(".ai-writing__result b")).toBeNull();
    expect(backend.argsOf("generate_ai_writing")[0]).toEqual({
      request: {
        repoPath: "/repo",
        task: "StagedReview",
        baseReference: "",
        additionalInstruction: "",
        operationId: expect.stringMatching(/^writing-\d+-[0-9a-f]+$/),
      },
    });

    await edit(field("Task"), "ReleaseNotes");
    expect(result()).toBeNull();
    expect(document.querySelector(".ai-preview")).toBeNull();
    expect(button("Generate")?.disabled).toBe(true);
    expect(field("Base reference")?.placeholder).toBe("Latest tag when left empty");
    await edit(field("Base reference"), "v1.0");
    await click(button("Preview context"));
    await settle();
    expect(backend.argsOf("get_ai_writing_context_preview").at(-1)).toEqual({
      request: { repoPath: "/repo", task: "ReleaseNotes", baseReference: "v1.0" },
    });
    expect(button("Generate")?.disabled).toBe(false);
  });

  it("drops a preview that arrives after the task changed", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const backend = installAiBackend();
    backend.world.pending.get_ai_writing_context_preview = new Promise((resolve) => (answer = resolve));
    await renderForTest(<AiWritingTools repoPath="/repo" onClose={vi.fn()} />);
    await settle();
    await click(button("Preview context"));
    await edit(field("Task"), "BranchSummary");
    await act(async () => answer(backend.world.preview));
    await settle();
    expect(document.querySelector(".ai-preview")).toBeNull();
    expect(button("Preview context")?.disabled).toBe(false);
  });

  it("reads Copied for 1,200 ms after each copy, the time starting again on every copy", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    installAiBackend();
    await renderForTest(<AiWritingTools repoPath="/repo" onClose={vi.fn()} />);
    await settle();
    expect(button("Copy")?.disabled).toBe(true);
    await click(button("Preview context"));
    await settle();
    await click(button("Generate"));
    await settle();
    await click(button("Copy"));
    expect(writeText).toHaveBeenCalledWith("## Review\n<b>not markup</b>");
    expect(button("Copied")).toBeDefined();
    await act(async () => vi.advanceTimersByTime(1000));
    await click(button("Copied"));
    await act(async () => vi.advanceTimersByTime(1000));
    expect(button("Copied")).toBeDefined();
    await act(async () => vi.advanceTimersByTime(200));
    expect(button("Copy")).toBeDefined();
  });

  it("keeps the exclusions as typed and saves the patterns derived from them", async () => {
    const backend = installAiBackend();
    backend.world.policy = { ...backend.world.policy, exclusions: ["dist/**"] };
    backend.world.view = { ...backend.world.view, environmentFields: ["commitMessagePrompt"] };
    await renderForTest(<AiWritingTools repoPath="/repo" onClose={vi.fn()} />);
    await settle();
    const exclusions = field("Repository exclusions, one pattern per line")!;
    expect(exclusions.value).toBe("dist/**");
    // A new line, still empty, survives the keystroke.
    await edit(exclusions, "dist/**\n");
    expect(exclusions.value).toBe("dist/**\n");
    await edit(exclusions, "dist/**\n  *.log  \n\n");
    expect(exclusions.value).toBe("dist/**\n  *.log  \n\n");
    expect(field("Commit prompt file")?.readOnly).toBe(true);
    expect(field("Conflict prompt file")?.readOnly).toBe(false);
    await edit(field("Recent commit history"), "exclude");
    await click(button("Default to Conventional Commits"));
    await click(button("Save repository policy"));
    await settle();
    expect(backend.argsOf("set_ai_repository_policy")[0]).toEqual({
      request: {
        repoPath: "/repo",
        policy: expect.objectContaining({
          exclusions: ["dist/**", "*.log"],
          includeCommitHistory: false,
          conventionalCommits: true,
          commitMessageMode: "ConventionalCommits",
        }),
      },
    });
    expect(exclusions.value).toBe("dist/**\n*.log");
    expect(byText(document.body, "[role=status]", "Repository policy saved")).toBeDefined();
  });

  it("cancels a running generation when it is discarded", async () => {
    const backend = installAiBackend({ pending: { generate_ai_writing: new Promise(() => undefined) } });
    const onClose = vi.fn();
    await renderForTest(<AiWritingTools repoPath="/repo" onClose={onClose} />);
    await settle();
    await click(button("Preview context"));
    await settle();
    await click(button("Generate"));
    await settle();
    expect(button("Generating...")?.disabled).toBe(true);
    expect(document.querySelector(".ai-dialog__status")?.textContent).toBe("Collecting bounded context · 0 seconds");
    await click(button("Discard"));
    const id = (backend.argsOf("generate_ai_writing")[0]?.request as { operationId: string }).operationId;
    expect(backend.argsOf("cancel_ai_operation")).toEqual([{ operationId: id }]);
    expect(onClose).toHaveBeenCalledOnce();
  });
});
