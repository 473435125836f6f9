import { vi } from "vitest";
import type { IpcMessage } from "../../../shell/bridge";
import type { AiConfigurationView, AiConflictProposalResult, AiContextPreview } from "../../../shared/backend/ai-types";

/** One answer: a value, a promise of one, or a thrown failure (the `AiError` object). */
export type Script = Record<string, (payload: Record<string, unknown>) => unknown>;

/**
 * A back end that answers each command from the script, on a later turn; a command without a
 * script answers null. Dialog questions are answered by `dialogs`, in order.
 */
export function scriptedInvoke(script: Script, dialogs: unknown[] = []) {
  const calls: { cmd: string; payload: Record<string, unknown> }[] = [];
  const answer = (cmd: string, payload: Record<string, unknown>) =>
    cmd === "plugin:dialog|message" && !script[cmd] ? (dialogs.shift() ?? null) : script[cmd]?.(payload);
  const postMessage = vi.fn((message: IpcMessage) => {
    const payload = JSON.parse(message.payload) as Record<string, unknown>;
    calls.push({ cmd: message.cmd, payload });
    void Promise.resolve()
      .then(() => answer(message.cmd, payload))
      .then(
        (value) => window.__PELMOR_IPC__.settle(message.callback, value ?? null),
        (failure: unknown) => window.__PELMOR_IPC__.settle(message.error, failure),
      );
  });
  window.webkit = { messageHandlers: { ipc: { postMessage } } };
  return {
    calls,
    names: () => calls.map((call) => call.cmd),
    of: (cmd: string) => calls.filter((call) => call.cmd === cmd),
    questions: () => calls.filter((call) => call.cmd === "plugin:dialog|message").map((call) => call.payload),
  };
}

/** A command whose answer the test gives later. */
export function held<T = unknown>() {
  const waiting: { resolve(value: T): void; reject(reason: unknown): void }[] = [];
  return {
    handler: () => new Promise<T>((resolve, reject) => waiting.push({ resolve, reject })),
    count: () => waiting.length,
    resolve: (index: number, value: T) => waiting[index].resolve(value),
    reject: (index: number, reason: unknown) => waiting[index].reject(reason),
  };
}

export const configuration = (change: Partial<AiConfigurationView> = {}): Partial<AiConfigurationView> => ({
  enabled: true,
  configured: true,
  consentRequired: false,
  provider: "OpenAiCompatible",
  chatGptAccount: null,
  ...change,
});

export const preview = (file: string, size = 4): AiContextPreview => ({
  provider: "OpenAI-compatible",
  destinationAuthority: "127.0.0.1:9",
  task: "conflictResolution",
  files: [file],
  excludedFiles: [],
  contextSizeKib: size,
  contextLimitKib: 64,
  includesCommitHistory: false,
});

export const proposal = (
  filePath: string,
  regionCount = 2,
  proposalId = `p-${filePath}`,
  cost: number | null = 0.001,
): AiConflictProposalResult => ({
  proposalId,
  filePath,
  regions: Array.from({ length: regionCount }, (_, index) => ({
    id: `r${index + 1}`,
    original: `<<<<<<< ours ${index + 1}\n=======\n>>>>>>> theirs`,
    ours: `ours ${index + 1}`,
    theirs: `theirs ${index + 1}`,
    ancestor: null,
    proposed: `merged ${index + 1}`,
    explanation: `why ${index + 1}`,
  })),
  usage: { inputTokens: 10, outputTokens: 5, cost },
  requestId: "req",
  generationId: null,
  routedProvider: null,
  routedModel: null,
});

/** Lets pending answers and what they cause run. */
export async function drain(rounds = 20) {
  for (let round = 0; round < rounds; round += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}
