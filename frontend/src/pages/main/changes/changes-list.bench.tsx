import { act } from "react";
import { bench, describe } from "vitest";
import type { FileStatusItem, RepoStatus } from "../../../shared/backend/types";
import { ChangesView } from "./ChangesView";
import { renderForTest } from "./render-for-test";

// The page's types know no Node; the benchmark runs in Node all the same.
declare const process: { env: Record<string, string | undefined> };

// The paths git reported for the repository bench/changes-list.sh made, one a line, or 2,000
// modified files in 40 folders when run on its own.
function changedFiles(): FileStatusItem[] {
  const given = process.env.PELMOR_BENCH_PATHS;
  const paths = given
    ? given.split("\n").filter((line) => line !== "")
    : Array.from({ length: 2_000 }, (_, i) => `folder${i % 40}/file${i}.txt`);
  return paths.map((path) => ({ path, status: "modified", kind: "file", additions: null, deletions: null }));
}

const status = {
  changedFiles: changedFiles(),
  stagedFiles: [],
  unversionedFiles: [],
  submodules: [],
  conflictedFiles: [],
  markedFiles: [],
} as unknown as RepoStatus;
const none = () => {};

describe("the changes list", () => {
  bench(`builds and renders ${status.changedFiles.length} changed files`, async () => {
    const view = await renderForTest(
      <ChangesView
        repoPath="/bench"
        status={status}
        selectedFile={null}
        checkedStaged={new Set()}
        checkedUnstaged={new Set()}
        operation={null}
        submoduleBusy={false}
        aiResolving={null}
        rowStriping="Off"
        hookProgressShown={false}
        onFileSelect={none}
        onExternalDiff={none}
        onStageFile={none}
        onUnstageFile={none}
        onStageFiles={none}
        onUnstageFiles={none}
        onDiscardFile={none}
        onDiscardFiles={none}
        onDiscardAll={none}
        onStageAll={none}
        onUnstageAll={none}
        onSelectedStagedChange={none}
        onSelectedUnstagedChange={none}
        fetchNumstat={() => new Promise(() => {})}
      />,
    );
    await act(async () => view.unmount());
  });
});
