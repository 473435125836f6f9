import { afterEach, describe, expect, it } from "vitest";
import "../../../shared/i18n";
import { aiPreview, installAiBackend, type AiWorld } from "./ai-test-backend";
import { runQuickGeneration, type QuickGenerationInputs, type QuickRun } from "./quick-generation";

afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
});

/** A run whose number a test can outdate, as a cancel does. */
function testRun() {
  let counter = 0;
  const state = { begun: 0, ended: 0, id: "" };
  const run: QuickRun = {
    begin: () => {
      counter += 1;
      state.begun += 1;
      state.id = `commit-1-${counter}`;
      return { id: state.id, run: counter };
    },
    isCurrent: (number) => number === counter,
    end: () => {
      state.ended += 1;
    },
  };
  return { run, state, outdate: () => (counter += 1) };
}

function inputs(overrides: Partial<QuickGenerationInputs> = {}, message = { text: "" }): QuickGenerationInputs {
  return {
    repoPath: "/repo",
    stagedCount: 1,
    subjectLimit: 72,
    workflow: "Normal",
    disabled: false,
    busy: false,
    currentMessage: () => message.text,
    ...overrides,
  };
}

describe("quick generation", () => {
  it.each<[string, Partial<QuickGenerationInputs>]>([
    ["no repository", { repoPath: null }],
    ["nothing staged", { stagedCount: 0 }],
    ["disabled", { disabled: true }],
    ["a run going", { busy: true }],
  ])("does nothing with %s", async (_, overrides) => {
    const backend = installAiBackend();
    const { run, state } = testRun();
    expect(await runQuickGeneration(inputs(overrides), run)).toEqual({ kind: "skipped" });
    expect(backend.calls).toEqual([]);
    expect(state.begun).toBe(0);
  });

  // Each row: what the world looks like, the message in the box, the outcome, the commands sent.
  const table: [string, Partial<AiWorld>, string, unknown, string[]][] = [
    [
      "an empty box and a known destination: no question",
      {},
      "",
      { kind: "applied", message: "Add the parser\n\nIt reads the header." },
      [
        "get_ai_configuration",
        "get_ai_commit_context_preview",
        "get_ai_repository_policy",
        "generate_ai_commit_messages",
      ],
    ],
    [
      "a message in the box, replace declined: nothing is requested",
      { dialogs: ["Cancel"] },
      "WIP",
      { kind: "stopped" },
      ["plugin:dialog|message"],
    ],
    [
      "a message in the box, replace confirmed",
      { dialogs: ["Replace"] },
      "WIP",
      { kind: "applied", message: "Add the parser\n\nIt reads the header." },
      [
        "plugin:dialog|message",
        "get_ai_configuration",
        "get_ai_commit_context_preview",
        "get_ai_repository_policy",
        "generate_ai_commit_messages",
      ],
    ],
    [
      "a new destination, consent declined",
      { view: { consentRequired: true }, dialogs: ["Cancel"] },
      "",
      { kind: "stopped" },
      ["get_ai_configuration", "get_ai_commit_context_preview", "get_ai_repository_policy", "plugin:dialog|message"],
    ],
    [
      "a new destination, allowed",
      { view: { consentRequired: true }, dialogs: ["Allow this destination"] },
      "",
      { kind: "applied", message: "Add the parser\n\nIt reads the header." },
      [
        "get_ai_configuration",
        "get_ai_commit_context_preview",
        "get_ai_repository_policy",
        "plugin:dialog|message",
        "grant_ai_consent",
        "generate_ai_commit_messages",
      ],
    ],
    [
      "excluded files without consent still ask, with Generate",
      { preview: aiPreview({ excludedFiles: [".env", "id_rsa"] }), dialogs: ["Generate"] },
      "",
      { kind: "applied", message: "Add the parser\n\nIt reads the header." },
      [
        "get_ai_configuration",
        "get_ai_commit_context_preview",
        "get_ai_repository_policy",
        "plugin:dialog|message",
        "generate_ai_commit_messages",
      ],
    ],
    [
      "no candidate in the reply",
      { candidates: [] },
      "",
      { kind: "failed", error: "The AI provider returned a response Pelmor could not use." },
      [
        "get_ai_configuration",
        "get_ai_commit_context_preview",
        "get_ai_repository_policy",
        "generate_ai_commit_messages",
      ],
    ],
    [
      "a failed generation",
      { failing: { generate_ai_commit_messages: { code: "noStagedChanges" } } },
      "",
      { kind: "failed", error: "Stage at least one change first." },
      [
        "get_ai_configuration",
        "get_ai_commit_context_preview",
        "get_ai_repository_policy",
        "generate_ai_commit_messages",
      ],
    ],
    [
      "a cancelled generation is not reported",
      { failing: { generate_ai_commit_messages: { code: "operationCancelled" } } },
      "",
      { kind: "stopped" },
      [
        "get_ai_configuration",
        "get_ai_commit_context_preview",
        "get_ai_repository_policy",
        "generate_ai_commit_messages",
      ],
    ],
  ];
  it.each(table)("%s", async (_, world, message, outcome, commands) => {
    const backend = installAiBackend(world);
    const { run, state } = testRun();
    expect(await runQuickGeneration(inputs({}, { text: message }), run)).toEqual(outcome);
    expect(backend.names()).toEqual(commands);
    // Every run that was begun has ended; a declined replace begins none.
    expect(state.ended).toBe(state.begun);
  });

  it("sends the replace question and the outbound preview as warnings with their buttons", async () => {
    const backend = installAiBackend({
      view: { consentRequired: true },
      dialogs: ["Replace", "Allow this destination"],
    });
    await runQuickGeneration(inputs({}, { text: "WIP" }), testRun().run);
    const [replace, consent] = backend.argsOf("plugin:dialog|message");
    expect(replace).toMatchObject({
      title: "Replace commit message",
      message: "Replace the current commit message with an AI-generated message?",
      kind: "warning",
      buttons: { OkCancelCustom: ["Replace", "Cancel"] },
    });
    expect(consent).toMatchObject({
      title: "Outbound context preview",
      kind: "warning",
      buttons: { OkCancelCustom: ["Allow this destination", "Cancel"] },
    });
    expect(String(consent?.message)).toContain("OpenAI-compatible via 127.0.0.1:4100\n1 file included\n");
  });

  it("stops with the changed-message text when the box changed before the request", async () => {
    const message = { text: "" };
    const backend = installAiBackend({
      onCall: (cmd) => {
        if (cmd === "get_ai_repository_policy") message.text = "typed meanwhile";
      },
    });
    const { run, state } = testRun();
    expect(await runQuickGeneration(inputs({}, message), run)).toEqual({
      kind: "failed",
      error: "The commit message changed while Pelmor was generating. Generate again.",
    });
    expect(backend.names()).not.toContain("generate_ai_commit_messages");
    expect(state.ended).toBe(1);
  });

  it("drops a reply that arrives after the box changed or the run was outdated", async () => {
    const message = { text: "" };
    installAiBackend({
      onCall: (cmd) => {
        if (cmd === "generate_ai_commit_messages") message.text = "typed meanwhile";
      },
    });
    expect(await runQuickGeneration(inputs({}, message), testRun().run)).toEqual({ kind: "stopped" });

    const outdated = testRun();
    installAiBackend({
      onCall: (cmd) => {
        if (cmd === "generate_ai_commit_messages") outdated.outdate();
      },
      failing: { generate_ai_commit_messages: { code: "timeout" } },
    });
    expect(await runQuickGeneration(inputs(), outdated.run)).toEqual({ kind: "stopped" });
    expect(outdated.state.ended).toBe(0);
  });

  it.each([
    [
      "Conventional Commits send the defaults of type and scope",
      { conventionalCommits: true, defaultCommitType: "feat", defaultCommitScope: "ui", defaultLanguage: "de" },
      { mode: "ConventionalCommits", commitType: "feat", scope: "ui", language: "de" },
    ],
    [
      "another style sends them empty",
      { commitMessageMode: "FreeForm" as const, defaultCommitType: "feat", defaultCommitScope: "ui" },
      { mode: "FreeForm", commitType: "", scope: "" },
    ],
    ["no style at all is the repository's own", {}, { mode: "RepositoryStyle", commitType: "", scope: "" }],
  ])("request shape: %s", async (_, policy, expected) => {
    const backend = installAiBackend();
    backend.world.policy = { ...backend.world.policy, ...policy };
    const { run, state } = testRun();
    await runQuickGeneration(inputs({ workflow: "Amend" }, { text: "" }), run);
    expect(backend.argsOf("get_ai_commit_context_preview")[0]).toEqual({
      repoPath: "/repo",
      subjectLimit: 72,
      workflow: "Amend",
      existingMessage: "",
    });
    expect(backend.argsOf("generate_ai_commit_messages")[0]).toEqual({
      request: {
        repoPath: "/repo",
        subjectLimit: 72,
        operationId: state.id,
        candidateCount: 1,
        language: "",
        issueKey: "",
        additionalInstruction: "",
        workflow: "Amend",
        existingMessage: "",
        ...expected,
      },
    });
  });
});
