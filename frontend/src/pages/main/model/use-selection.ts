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
  // The list a running search shows in place of the history; null while there is no search.
  const [searchResults, showSearchResults] = useState<readonly CommitHistoryItem[] | null>(null);
  const savedBeforeSearch = useRef<string | null>(null);
  const searching = useRef(false);
  const selectedRef = useRef(selectedCommit);
  selectedRef.current = selectedCommit;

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

  // The selected commit follows the list the Log shows: the search's results while one runs, else
  // the history, to which the selection from before the search returns.
  useEffect(() => {
    const started = searchResults !== null && !searching.current;
    const ended = searchResults === null && searching.current;
    if (started) savedBeforeSearch.current = selectedRef.current;
    searching.current = searchResults !== null;
    const shown = (searchResults ?? history ?? []).map((commit) => commit.hash);
    setSelectedCommit((current) => nextSelectedCommit(shown, current, savedBeforeSearch.current, ended));
  }, [history, searchResults]);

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
    showSearchResults,
    anyChecked: checkedStaged.size > 0 || checkedUnstaged.size > 0,
  };
}
