import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { listen } from "../../../shell";
import type { ShowToast } from "../root/use-toast";
import { createAiConflictController } from "./conflict-controller";

/**
 * The AI conflict controller of the open repository. The workspace is made afresh for every
 * repository, so the controller lives as long as it does; going away stops what it runs.
 */
export function useAiConflicts(
  repoPath: string | null,
  settingsRevision: number,
  showToast: ShowToast,
  refreshStatus: () => Promise<unknown>,
) {
  const { t } = useTranslation();
  const live = useRef({ t, showToast, refreshStatus });
  live.current = { t, showToast, refreshStatus };

  const controller = useMemo(
    () =>
      createAiConflictController({
        repoPath,
        t: (key, options) => live.current.t(key, options),
        showToast: (message, kind) => live.current.showToast(message, kind),
        refreshStatus: () => live.current.refreshStatus(),
      }),
    [repoPath],
  );
  useEffect(() => () => controller.dispose(), [controller]);
  useEffect(() => void controller.readConfiguration(), [controller, settingsRevision]);
  useEffect(() => listen("ai-configuration-updated", () => void controller.readConfiguration()), [controller]);

  const state = useSyncExternalStore(controller.subscribe, controller.get);
  return { state, controller };
}

export type AiConflicts = ReturnType<typeof useAiConflicts>;
