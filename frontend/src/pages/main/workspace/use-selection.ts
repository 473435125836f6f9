import { useEffect, useRef, useState } from "react";
import type { CommitHistoryItem, RepoStatus } from "../../../shared/backend/types";
import {
  nextSelectedCommit,
  upkeepChecked,
  upkeepSelectedFile,
  upkeepSelectedSubmodule,
  type SelectedFile,
} from "./selection";

const noPaths: ReadonlySet<string> = new Set();

/** The selections of the changes view and the log, kept valid as the status and history change. */
export function useSelection(status: RepoStatus | null, history: CommitHistoryItem[] | null) {
  const [selectedFile, setSelectedFile] = useState<SelectedFile | null>(null);
  const [checkedStaged, setCheckedStaged] = useState<ReadonlySet<string>>(noPaths);
  const [checkedUnstaged, setCheckedUnstaged] = useState<ReadonlySet<string>>(noPaths);
  const [selectedSubmodule, setSelectedSubmodule] = useState<string | null>(null);
  const [selectedCommit, setSelectedCommit] = useState<string | null>(null);
  const savedBeforeSearch = useRef<string | null>(null);

  useEffect(() => {
    if (!status) return;
    const staged = new Set(status.stagedFiles.map((file) => file.path));
    const unstaged = new Set([...status.changedFiles.map((file) => file.path), ...status.unversionedFiles]);
    // A conflict row selects its path on the unstaged side, where git's combined diff is read.
    const selectable = new Set([...unstaged, ...status.conflictedFiles.map((file) => file.path)]);
    setSelectedFile((current) => upkeepSelectedFile(current, { staged, unstaged: selectable }));
    setCheckedStaged((current) => upkeepChecked(current, staged));
    setCheckedUnstaged((current) => upkeepChecked(current, unstaged));
    setSelectedSubmodule((current) =>
      upkeepSelectedSubmodule(
        current,
        status.submodules.map((submodule) => submodule.path),
      ),
    );
  }, [status]);

  useEffect(() => {
    const shown = (history ?? []).map((commit) => commit.hash);
    setSelectedCommit((current) => nextSelectedCommit(shown, current, savedBeforeSearch.current, false));
  }, [history]);

  return {
    selectedFile,
    setSelectedFile,
    checkedStaged,
    setCheckedStaged,
    checkedUnstaged,
    setCheckedUnstaged,
    selectedSubmodule,
    setSelectedSubmodule,
    selectedCommit,
    setSelectedCommit,
    anyChecked: checkedStaged.size > 0 || checkedUnstaged.size > 0,
  };
}
