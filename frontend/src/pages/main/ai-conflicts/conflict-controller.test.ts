import { describe, expect, it, vi } from "vitest";
import i18n from "../../../shared/i18n";
import { createAiConflictController } from "./conflict-controller";
import { configuration, drain, held, preview, proposal, scriptedInvoke, type Script } from "./test-backend";

const fixed = i18n.getFixedT("en");
const t = (key: string, options?: Record<string, unknown>) => fixed(key, options);

async function setup(script: Script, dialogs: unknown[] = []) {
  const backend = scriptedInvoke({ get_ai_configuration: () => configuration(), ...script }, dialogs);
  const toasts: [string, string][] = [];
  const refreshStatus = vi.fn(async () => undefined);
  const controller = createAiConflictController({
    repoPath: "/repo",
    t,
    showToast: (message, kind) => toasts.push([message, kind]),
    refreshStatus,
    operationId: (prefix) => `${prefix}1`,
  });
  await controller.readConfiguration();
  return { backend, controller, toasts, refreshStatus };
}

const requested = (backend: ReturnType<typeof scriptedInvoke>) =>
  backend.of("resolve_conflict_with_ai").map((call) => call.payload.request);
const itemsOf = (controller: ReturnType<typeof createAiConflictController>) =>
  controller
    .get()
    .reviewItems.map((item) => [item.status, item.filePath, item.status === "failed" ? item.message : ""]);

describe("resolving one file", () => {
  it("asks a new destination with Yes and No, and sends nothing when declined", async () => {
    const { backend, controller } = await setup(
      {
        get_ai_configuration: () => configuration({ consentRequired: true }),
        get_ai_conflict_context_preview: () => preview("a.txt"),
      },
      ["No"],
    );
    await controller.resolveFile("a.txt");
    const [question] = backend.questions();
    expect(question).toMatchObject({ title: "Outbound context preview", kind: "warning", buttons: "YesNo" });
    expect(String(question.message).split("\n")).toEqual([
      "OpenAI-compatible via 127.0.0.1:9",
      "1 file included",
      "4 KiB of the 64 KiB context limit",
      "",
      "Allow Pelmor to send this previewed context to 127.0.0.1:9. Credentials and authentication headers are never included in the preview.",
    ]);
    expect(backend.names()).not.toContain("grant_ai_consent");
    expect(backend.names()).not.toContain("resolve_conflict_with_ai");
    expect(controller.get()).toMatchObject({ resolvingPath: null, operationId: null, reviewItems: [] });
  });

  it("grants the consent, sends the held id and opens the review on the reply", async () => {
    const { backend, controller } = await setup(
      {
        get_ai_configuration: () => configuration({ consentRequired: true }),
        get_ai_conflict_context_preview: () => preview("a.txt"),
        resolve_conflict_with_ai: () => proposal("a.txt"),
      },
      ["Yes"],
    );
    await controller.resolveFile("a.txt");
    expect(backend.names().filter((name) => name !== "get_ai_configuration")).toEqual([
      "get_ai_conflict_context_preview",
      "plugin:dialog|message",
      "grant_ai_consent",
      "resolve_conflict_with_ai",
    ]);
    expect(requested(backend)).toEqual([{ repoPath: "/repo", filePath: "a.txt", operationId: "conflict-1" }]);
    expect(itemsOf(controller)).toEqual([["ready", "a.txt", ""]]);
    expect(controller.get().operationId).toBeNull();
  });

  it.each([
    ["cancelled", { code: "operationCancelled" }, []],
    [
      "too large",
      { code: "contextTooLarge", contextSizeKib: 1200, contextLimitKib: 1024 },
      [["Conflict context is 1200 KiB; the configured limit is 1024 KiB.", "error"]],
    ],
    [
      "a ChatGPT code",
      { code: "chatGptUsageLimit" },
      [["A ChatGPT plan or app usage limit was reached. Manage usage in ChatGPT settings.", "error"]],
    ],
    ["no code", "boom", [["The AI request failed.", "error"]]],
  ])("reports a failure (%s)", async (_name, failure, expected) => {
    const { controller, toasts } = await setup({
      resolve_conflict_with_ai: () => {
        throw failure;
      },
    });
    await controller.resolveFile("a.txt");
    expect(toasts).toEqual(expected);
    expect(controller.get().reviewItems).toEqual([]);
  });

  it("does nothing while AI is off or unconfigured", async () => {
    for (const view of [configuration({ enabled: false }), configuration({ configured: false })]) {
      const { backend, controller } = await setup({ get_ai_configuration: () => view });
      await controller.resolveFile("a.txt");
      await controller.resolveAll(["a.txt", "b.txt"]);
      expect(await controller.eligibility("a.txt")).toEqual({ eligible: false, reason: null });
      expect(backend.names()).toEqual(["get_ai_configuration"]);
    }
  });
});

describe("resolving all files", () => {
  it("skips a file whose preview failed, names it in the confirmation and keeps the list's order", async () => {
    const { backend, controller, toasts } = await setup(
      {
        get_ai_conflict_context_preview: ({ request }) => {
          const { filePath } = request as { filePath: string };
          if (filePath === "b.txt") throw { code: "sensitivePath" };
          return preview(filePath, 3);
        },
        resolve_conflict_with_ai: ({ request }) => proposal((request as { filePath: string }).filePath),
      },
      ["Generate"],
    );
    const running = controller.resolveAll(["a.txt", "b.txt", "c.txt"]);
    await drain();
    expect(controller.get().batchFailure).toEqual({
      filePath: "b.txt",
      message: "This path may contain credentials and was not sent.",
    });
    expect(controller.get().batchProgress).toEqual({ current: 1, total: 3, preparing: true });
    controller.skipBatchFailure();
    await running;

    const [question] = backend.questions();
    expect(question).toMatchObject({
      title: "Generate all AI conflict proposals",
      kind: "warning",
      buttons: { OkCancelCustom: ["Generate", "Cancel"] },
    });
    expect(String(question.message).split("\n\n")).toEqual([
      "Pelmor will send 2 separate prompts to OpenAI-compatible via 127.0.0.1:9, one per file. This may create 2 paid provider requests.",
      "2 eligible files with 6 KiB of total outbound context. The 64 KiB limit applies to each request.",
      "No prompt can be prepared for 1 conflict file. It will remain in the review with the reason shown.",
      "No prompt will be sent for:\nb.txt: This path may contain credentials and was not sent.",
      "Requests are sent sequentially. Cancelling stops the active request and the remaining queue.",
    ]);
    expect(requested(backend).map((request) => (request as { operationId: string }).operationId)).toEqual([
      "conflict-batch-1-1",
      "conflict-batch-1-2",
    ]);
    expect(itemsOf(controller)).toEqual([
      ["ready", "a.txt", ""],
      ["failed", "b.txt", "This path may contain credentials and was not sent."],
      ["ready", "c.txt", ""],
    ]);
    expect(toasts).toEqual([
      [
        "Generated proposals for 2 of 3 files. No proposal was produced for b.txt: This path may contain credentials and was not sent.",
        "error",
      ],
    ]);
    expect(controller.get()).toMatchObject({ batchProgress: null, batchFailure: null, resolvingPath: null });
  });

  it("stops at a ChatGPT usage limit and fails the rest with the same text", async () => {
    const limit = "A ChatGPT plan or app usage limit was reached. Manage usage in ChatGPT settings.";
    const { backend, controller, toasts } = await setup(
      {
        get_ai_conflict_context_preview: ({ request }) => preview((request as { filePath: string }).filePath),
        resolve_conflict_with_ai: ({ request }) => {
          const { filePath } = request as { filePath: string };
          if (filePath === "b.txt") throw { code: "chatGptUsageLimit" };
          return proposal(filePath);
        },
      },
      ["Generate"],
    );
    await controller.resolveAll(["a.txt", "b.txt", "c.txt", "d.txt"]);
    expect(requested(backend).map((request) => (request as { filePath: string }).filePath)).toEqual(["a.txt", "b.txt"]);
    expect(itemsOf(controller)).toEqual([
      ["ready", "a.txt", ""],
      ["failed", "b.txt", limit],
      ["failed", "c.txt", limit],
      ["failed", "d.txt", limit],
    ]);
    expect(toasts).toEqual([
      [
        `Generated proposals for 1 of 4 files. No proposal was produced for 3 files; the first was b.txt: ${limit}`,
        "error",
      ],
    ]);
  });

  it("cancelled after the first proposal, stops the active request and the queue", async () => {
    const resolving = held();
    const { backend, controller, toasts } = await setup(
      {
        get_ai_conflict_context_preview: ({ request }) => preview((request as { filePath: string }).filePath),
        resolve_conflict_with_ai: resolving.handler,
      },
      ["Generate"],
    );
    const running = controller.resolveAll(["a.txt", "b.txt", "c.txt"]);
    await drain();
    resolving.resolve(0, proposal("a.txt"));
    await drain();
    expect(controller.get()).toMatchObject({
      operationId: "conflict-batch-1-2",
      resolvingPath: "b.txt",
      batchProgress: { current: 2, total: 3, preparing: false },
    });
    controller.cancel();
    resolving.reject(1, { code: "operationCancelled" });
    await running;
    expect(backend.of("cancel_ai_operation").map((call) => call.payload)).toEqual([
      { operationId: "conflict-batch-1-2" },
    ]);
    expect(resolving.count()).toBe(2);
    expect(itemsOf(controller)).toEqual([["ready", "a.txt", ""]]);
    expect(toasts).toEqual([["AI proposal generation stopped after 1 of 3 files.", "info"]]);
  });

  it("shows every file failed when none could be prepared, and asks nothing", async () => {
    const { backend, controller } = await setup({
      get_ai_conflict_context_preview: () => {
        throw { code: "unsupportedFile" };
      },
    });
    const running = controller.resolveAll(["a.bin", "b.bin"]);
    for (let file = 0; file < 2; file += 1) {
      await drain();
      controller.skipBatchFailure();
    }
    await running;
    const text = "AI conflict resolution supports regular UTF-8 text files only.";
    expect(itemsOf(controller)).toEqual([
      ["failed", "a.bin", text],
      ["failed", "b.bin", text],
    ]);
    expect(backend.questions()).toEqual([]);
    expect(backend.names()).not.toContain("resolve_conflict_with_ai");
  });

  it("sends nothing when the confirmation is declined, and grants a new destination when accepted", async () => {
    const declined = await setup(
      { get_ai_conflict_context_preview: ({ request }) => preview((request as { filePath: string }).filePath) },
      ["Cancel"],
    );
    await declined.controller.resolveAll(["a.txt", "b.txt"]);
    expect(declined.backend.names()).not.toContain("resolve_conflict_with_ai");

    const accepted = await setup(
      {
        get_ai_configuration: () => configuration({ consentRequired: true }),
        get_ai_conflict_context_preview: () => preview("a.txt"),
        resolve_conflict_with_ai: () => proposal("a.txt"),
      },
      ["Generate"],
    );
    await accepted.controller.resolveAll(["a.txt"]);
    const [question] = accepted.backend.questions();
    expect(String(question.message)).toMatch(/^Pelmor will send one prompt to OpenAI-compatible via 127\.0\.0\.1:9/);
    expect(String(question.message)).toMatch(/Allow Pelmor to send this previewed context to 127\.0\.0\.1:9\./);
    const names = accepted.backend.names();
    expect(names.indexOf("grant_ai_consent")).toBeLessThan(names.indexOf("resolve_conflict_with_ai"));
  });

  it("cancels the held request when the window goes away", async () => {
    const resolving = held();
    const { backend, controller } = await setup(
      {
        get_ai_conflict_context_preview: ({ request }) => preview((request as { filePath: string }).filePath),
        resolve_conflict_with_ai: resolving.handler,
      },
      ["Generate"],
    );
    const running = controller.resolveAll(["a.txt", "b.txt"]);
    await drain();
    controller.dispose();
    resolving.resolve(0, proposal("a.txt"));
    await running;
    expect(backend.of("cancel_ai_operation").map((call) => call.payload)).toEqual([
      { operationId: "conflict-batch-1-1" },
    ]);
    expect(resolving.count()).toBe(1);
  });
});

describe("the review operations", () => {
  async function reviewing(script: Script, files = ["a.txt", "b.txt"]) {
    const context = await setup(
      {
        get_ai_conflict_context_preview: ({ request }) => preview((request as { filePath: string }).filePath),
        resolve_conflict_with_ai: ({ request }) => proposal((request as { filePath: string }).filePath),
        ...script,
      },
      ["Generate", "Generate"],
    );
    await context.controller.resolveAll(files);
    context.backend.calls.length = 0;
    context.toasts.length = 0;
    return context;
  }

  it.each([
    [true, 2, "Applied 2 conflict regions in a.txt and marked the file resolved."],
    [false, 1, "Applied 1 conflict region in a.txt. Remaining conflicts are still unresolved."],
  ])("applies, reports by the file's name and refreshes (resolved %s)", async (markedResolved, count, text) => {
    const { backend, controller, toasts, refreshStatus } = await reviewing({
      apply_ai_conflict_proposal: () => ({ filePath: "src/deep/a.txt", resolvedRegions: count, markedResolved }),
    });
    await expect(controller.apply("p-a.txt", ["r1"])).resolves.toMatchObject({ markedResolved });
    expect(backend.of("apply_ai_conflict_proposal")[0].payload).toEqual({
      request: { proposalId: "p-a.txt", regionIds: ["r1"] },
    });
    expect(toasts).toEqual([[text, "success"]]);
    expect(refreshStatus).toHaveBeenCalledTimes(1);
    expect(controller.get().reviewOperation).toBeNull();
  });

  it("refuses a second operation while one runs, and hands a failure on", async () => {
    const applying = held();
    const { controller, toasts } = await reviewing({ apply_ai_conflict_proposal: applying.handler });
    const first = controller.apply("p-a.txt", ["r1"]);
    await drain(2);
    expect(controller.get().reviewOperation).toBe("apply");
    await expect(controller.apply("p-b.txt", ["r1"])).rejects.toEqual({ code: "operationInProgress" });
    applying.reject(0, { code: "fileChanged" });
    await expect(first).rejects.toEqual({ code: "fileChanged" });
    expect(toasts).toEqual([["The file changed while the AI request was running. Nothing was applied.", "error"]]);
  });

  it("regenerates with an empty operation id and replaces only the regions of the reply", async () => {
    const { backend, controller } = await reviewing({
      regenerate_ai_conflict_regions: () => ({
        ...proposal("a.txt", 1, "p-a.txt"),
        regions: [{ ...proposal("a.txt").regions[1], proposed: "better" }],
        requestId: "req-2",
      }),
    });
    await controller.regenerate("p-a.txt", ["r2"]);
    expect(backend.of("regenerate_ai_conflict_regions")[0].payload).toEqual({
      request: { proposalId: "p-a.txt", regionIds: ["r2"], operationId: "" },
    });
    const [first] = controller.get().reviewItems;
    expect(first.status === "ready" && first.proposal.regions.map((region) => region.proposed)).toEqual([
      "merged 1",
      "better",
    ]);
    expect(first.status === "ready" && first.proposal.requestId).toBe("req-2");

    await controller.regenerate("p-b.txt");
    expect(backend.of("resolve_conflict_with_ai").map((call) => call.payload.request)).toEqual([
      { repoPath: "/repo", filePath: "b.txt", operationId: "" },
    ]);
  });

  it("applies a late regeneration or retry reply only to an item that still exists", async () => {
    const late = held();
    let resolve: (payload: Record<string, unknown>) => unknown = ({ request }) =>
      proposal((request as { filePath: string }).filePath);
    const { controller } = await reviewing({
      regenerate_ai_conflict_regions: late.handler,
      resolve_conflict_with_ai: (payload) => resolve(payload),
    });
    const regeneration = controller.regenerate("p-a.txt", ["r1"]);
    await drain(2);
    controller.closeReview();
    late.resolve(0, proposal("a.txt", 1, "p-a.txt"));
    await regeneration;
    expect(controller.get().reviewItems).toEqual([]);

    await controller.resolveAll(["a.txt", "b.txt"]);
    expect(controller.get().reviewItems).toHaveLength(2);
    resolve = late.handler;
    const retry = controller.retryFile("a.txt");
    await drain(2);
    controller.closeReview();
    late.resolve(1, proposal("a.txt", 2, "p-new"));
    await retry;
    expect(controller.get().reviewItems).toEqual([]);
  });

  it("retries a failed file with an empty operation id; a failure replaces its text", async () => {
    let answer: () => unknown = () => {
      throw { code: "timeout" };
    };
    const { backend, controller, toasts } = await setup(
      {
        get_ai_conflict_context_preview: ({ request }) => preview((request as { filePath: string }).filePath),
        resolve_conflict_with_ai: ({ request }) =>
          (request as { filePath: string }).filePath === "a.txt" ? proposal("a.txt") : answer(),
      },
      ["Generate"],
    );
    const batch = controller.resolveAll(["a.txt", "b.txt"]);
    await drain();
    controller.skipBatchFailure();
    await batch;
    expect(itemsOf(controller)).toEqual([
      ["ready", "a.txt", ""],
      ["failed", "b.txt", "The AI request timed out."],
    ]);
    toasts.length = 0;

    answer = () => {
      throw { code: "network" };
    };
    await expect(controller.retryFile("b.txt")).rejects.toEqual({ code: "network" });
    const network = "The AI provider could not be reached. Check the network connection.";
    expect(itemsOf(controller)[1]).toEqual(["failed", "b.txt", network]);
    expect(toasts).toEqual([[network, "error"]]);

    answer = () => proposal("b.txt");
    await controller.retryFile("b.txt");
    expect(itemsOf(controller)[1]).toEqual(["ready", "b.txt", ""]);
    expect(backend.of("resolve_conflict_with_ai").at(-1)?.payload.request).toEqual({
      repoPath: "/repo",
      filePath: "b.txt",
      operationId: "",
    });
    expect(controller.get().reviewOperation).toBeNull();
  });

  it("keeps the item whose undo failed and says how many could not be undone", async () => {
    const { backend, controller, toasts, refreshStatus } = await reviewing({
      undo_ai_conflict_batch: () => ({ undone: 1, failed: [{ proposalId: "p-b.txt", reason: "conflictUndoFailed" }] }),
    });
    await controller.undoBatch(["p-a.txt", "p-b.txt"]);
    expect(backend.of("undo_ai_conflict_batch")[0].payload).toEqual({ proposalIds: ["p-a.txt", "p-b.txt"] });
    expect(itemsOf(controller)).toEqual([["ready", "b.txt", ""]]);
    expect(toasts).toEqual([["Could not undo 1 file", "error"]]);
    expect(refreshStatus).toHaveBeenCalled();
  });

  // Another window may be regenerating the same proposal: the back end refuses at once.
  it.each([
    ["apply", (controller: ReturnType<typeof createAiConflictController>) => controller.apply("p-a.txt", ["r1"])],
    ["undo", (controller: ReturnType<typeof createAiConflictController>) => controller.undo("p-a.txt")],
  ])("shows why an %s refused during a regeneration did nothing, and keeps the items", async (_, run) => {
    const refused = () => {
      throw { code: "conflictRegenerationInProgress" };
    };
    const { controller, toasts, refreshStatus } = await reviewing({
      apply_ai_conflict_proposal: refused,
      undo_ai_conflict_proposal: refused,
    });
    await expect(run(controller)).rejects.toEqual({ code: "conflictRegenerationInProgress" });
    expect(toasts).toEqual([
      ["The AI is still regenerating regions of this proposal. Try again when it has finished.", "error"],
    ]);
    expect(itemsOf(controller)).toHaveLength(2);
    expect(refreshStatus).not.toHaveBeenCalled();
    expect(controller.get().reviewOperation).toBeNull();
  });

  it("undoes one proposal and removes its item; a failure leaves the items", async () => {
    let fail = true;
    const { controller, toasts } = await reviewing({
      undo_ai_conflict_proposal: () => {
        if (fail) throw { code: "conflictProposalExpired" };
        return { filePath: "a.txt", resolvedRegions: 0, markedResolved: false };
      },
    });
    await expect(controller.undo("p-a.txt")).rejects.toEqual({ code: "conflictProposalExpired" });
    expect(toasts).toEqual([["This AI proposal expired. Generate it again.", "error"]]);
    expect(itemsOf(controller)).toHaveLength(2);
    fail = false;
    await controller.undo("p-a.txt");
    expect(itemsOf(controller)).toEqual([["ready", "b.txt", ""]]);
  });
});
