import { useEffect, useState } from "react";
import { validateRepoPath } from "../../../shared/backend";
import { errorText } from "../../../shared/error-text";
import { isRepositoryGone } from "../root/use-repository-opening";

export type Unavailable = { kind: "gone" } | { kind: "unreadable"; message: string };

/**
 * Whether the open repository can still be read, from the status's last load: when it failed, the
 * repository check tells a folder that is gone from one that cannot be read.
 */
export function useRepositoryUnavailable(repoPath: string | null, statusError: string | null): Unavailable | null {
  const [unavailable, setUnavailable] = useState<Unavailable | null>(null);
  useEffect(() => {
    if (!repoPath || statusError === null) {
      setUnavailable(null);
      return;
    }
    // Said at once with the status's own words; the check refines it when it answers.
    setUnavailable({ kind: "unreadable", message: statusError });
    let current = true;
    validateRepoPath(repoPath).then(
      () => {},
      (failure) => {
        if (current && isRepositoryGone(errorText(failure))) setUnavailable({ kind: "gone" });
      },
    );
    return () => {
      current = false;
    };
  }, [repoPath, statusError]);
  return unavailable;
}
