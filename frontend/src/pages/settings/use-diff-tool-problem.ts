import { useEffect, useState } from "react";
import { getDiffToolProblem } from "../../shared/backend/settings";
import type { ExternalDiffTool } from "../../shared/backend";

/** Why the chosen tool cannot be started here, asked again whenever the choice changes; null while unknown. */
export function useDiffToolProblem(tool: ExternalDiffTool): string | null {
  const [problem, setProblem] = useState<{ tool: ExternalDiffTool; text: string | null } | null>(null);
  useEffect(() => {
    let current = true;
    getDiffToolProblem(tool).then(
      (text) => current && setProblem({ tool, text }),
      () => current && setProblem({ tool, text: null }),
    );
    return () => {
      current = false;
    };
  }, [tool]);
  return problem?.tool === tool ? problem.text : null;
}
