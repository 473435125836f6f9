import { useEffect, useState } from "react";
import { listen } from "../../shell";
import { getAiConfiguration } from "../backend/ai";

export interface AiFlags {
  enabled: boolean;
  configured: boolean;
}

const off: AiFlags = { enabled: false, configured: false };

/**
 * Whether AI is switched on and has a usable profile: false until the configuration is read and
 * after a failed read; read again when `revision` changes and on every "ai-configuration-updated".
 */
export function useAiFlags(revision = 0): AiFlags {
  const [flags, setFlags] = useState<AiFlags>(off);
  const [updates, setUpdates] = useState(0);
  useEffect(() => listen("ai-configuration-updated", () => setUpdates((count) => count + 1)), []);
  useEffect(() => {
    let current = true;
    getAiConfiguration().then(
      (view) => {
        if (current) setFlags({ enabled: view.enabled, configured: view.configured });
      },
      () => {
        if (current) setFlags(off);
      },
    );
    return () => {
      current = false;
    };
  }, [revision, updates]);
  return flags;
}
