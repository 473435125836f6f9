// A scripted back end for the AI tests: the configuration, preview, policy and replies the
// commands answer with, the buttons pressed in the native dialogs, and every call recorded.
import type { AiConfigurationView, AiContextPreview, AiRepositoryPolicy } from "../../../shared/backend/ai-types";
import { installAnsweringBackend } from "../../../shell/fake-backend";
import { DEFAULT_POLICY } from "./commit-policy";

export interface AiWorld {
  view: Partial<AiConfigurationView>;
  preview: AiContextPreview;
  policy: AiRepositoryPolicy;
  candidates: string[];
  writing: string;
  /** The button each native dialog is answered with, in turn; "Cancel" when none is left. */
  dialogs: string[];
  /** Commands that fail, with the value they fail with. */
  failing: Record<string, unknown>;
  /** Commands answered only when their promise settles (never, for one that stays pending). */
  pending: Record<string, Promise<unknown>>;
  /** Runs as each command arrives, before it is answered. */
  onCall: (cmd: string) => void;
}

export function aiPreview(overrides: Partial<AiContextPreview> = {}): AiContextPreview {
  return {
    provider: "OpenAI-compatible",
    destinationAuthority: "127.0.0.1:4100",
    task: "commitMessage",
    files: ["src/a.ts"],
    excludedFiles: [],
    contextSizeKib: 2,
    contextLimitKib: 24,
    includesCommitHistory: false,
    ...overrides,
  };
}

export function installAiBackend(overrides: Partial<AiWorld> = {}) {
  const world: AiWorld = {
    preview: aiPreview(),
    policy: structuredClone(DEFAULT_POLICY),
    candidates: ["Add the parser\n\nIt reads the header."],
    writing: "## Review\n<b>not markup</b>",
    dialogs: [],
    failing: {},
    pending: {},
    onCall: () => undefined,
    ...overrides,
    // The given fields of the view replace those of a configured, enabled profile.
    view: {
      enabled: true,
      configured: true,
      consentRequired: false,
      provider: "OpenAiCompatible",
      environmentFields: [],
      chatGptAccount: null,
      ...overrides.view,
    },
  };
  const backend = installAnsweringBackend((cmd, payload) => {
    world.onCall(cmd);
    if (cmd in world.failing) throw world.failing[cmd];
    if (cmd in world.pending) return world.pending[cmd];
    switch (cmd) {
      case "plugin:dialog|message":
        return world.dialogs.shift() ?? "Cancel";
      case "get_ai_configuration":
        return world.view;
      case "get_ai_commit_context_preview":
      case "get_ai_writing_context_preview":
        return world.preview;
      case "get_ai_repository_policy":
        return world.policy;
      case "set_ai_repository_policy":
        world.policy = (payload.request as { policy: AiRepositoryPolicy }).policy;
        return null;
      case "grant_ai_consent":
        world.view = { ...world.view, consentRequired: false };
        return world.view;
      case "generate_ai_commit_messages":
        return { candidates: world.candidates.map((message) => ({ message })) };
      case "generate_ai_writing":
        return { content: world.writing };
      default:
        return null;
    }
  });
  return {
    world,
    ...backend,
    /** The arguments of every call of one command. */
    argsOf: (cmd: string) => backend.calls.filter((call) => call.cmd === cmd).map((call) => call.payload),
  };
}
