import { useEffect, useRef, useState } from "react";
import type { AiConflictEligibility } from "../../../shared/backend/ai-types";

export type EligibilityMap = ReadonlyMap<string, AiConflictEligibility>;

const failedProbe: AiConflictEligibility = { eligible: false, reason: "unknown" };

/** Asks for every path at once; a failed question makes that file ineligible. */
export async function probeEligibility(
  paths: readonly string[],
  probe: (path: string) => Promise<AiConflictEligibility>,
): Promise<EligibilityMap> {
  const answers = await Promise.all(paths.map((path) => probe(path).catch(() => failedProbe)));
  return new Map(paths.map((path, index) => [path, answers[index]]));
}

/** "AI Resolve All" waits for every answer, needs one eligible file and no running resolution. */
export const resolveAllEnabled = (paths: readonly string[], map: EligibilityMap, resolving: boolean) =>
  !resolving && paths.every((path) => map.has(path)) && paths.some((path) => map.get(path)?.eligible === true);

const empty: EligibilityMap = new Map();

/**
 * Whether each conflicted file may go to the AI, asked again whenever the list, the repository or
 * the AI configuration changes. The map is replaced once all have answered; answers to an older
 * question are dropped.
 */
export function useAiEligibility(
  repoPath: string | null,
  paths: readonly string[],
  configured: boolean,
  configurationRevision: number,
  probe: (path: string) => Promise<AiConflictEligibility>,
): EligibilityMap {
  const [map, setMap] = useState<EligibilityMap>(empty);
  // The list is compared by its paths; the probe follows the configuration revision.
  const live = useRef({ paths, probe });
  live.current = { paths, probe };
  const key = paths.join("\0");
  useEffect(() => {
    const { paths, probe } = live.current;
    if (!configured || !repoPath || paths.length === 0) {
      setMap(empty);
      return;
    }
    let current = true;
    void probeEligibility(paths, probe).then((answers) => {
      if (current) setMap(answers);
    });
    return () => {
      current = false;
    };
  }, [repoPath, key, configured, configurationRevision]);
  return map;
}
