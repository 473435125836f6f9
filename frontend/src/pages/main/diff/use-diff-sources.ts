import { useEffect, useRef, useState } from "react";
import { getCommitFiles, getDiff } from "../../../shared/backend";
import type { CommitFileItem, FileDiff } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";

export type DiffFetch = typeof getDiff;
export type CommitFilesFetch = typeof getCommitFiles;

type FileDiffState = { diff: FileDiff | null; loading: boolean; error: string | null };

const sameDiff = (a: FileDiff | null, b: FileDiff) => a !== null && JSON.stringify(a) === JSON.stringify(b);

/**
 * The selected file's diff. Another file, side or repository clears it and shows the read in
 * progress; a new `revision` reads it again in place: the diff shown stays (and keeps its scroll)
 * until the answer differs from it.
 */
export function useFileDiff(
  repoPath: string | null,
  filePath: string | null,
  staged: boolean,
  revision: unknown,
  fetch: DiffFetch = getDiff,
) {
  const [state, setState] = useState<FileDiffState>({ diff: null, loading: false, error: null });
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const target = `${repoPath ?? ""}\0${filePath ?? ""}\0${staged ? 1 : 0}`;
  const shownTarget = useRef<string | null>(null);
  useEffect(() => {
    if (!repoPath || !filePath) {
      shownTarget.current = null;
      setState({ diff: null, loading: false, error: null });
      return;
    }
    let live = true;
    if (shownTarget.current !== target) {
      shownTarget.current = target;
      setState({ diff: null, loading: true, error: null });
    }
    fetchRef.current(repoPath, filePath, staged).then(
      (diff) => {
        if (live)
          setState((current) => (sameDiff(current.diff, diff) ? current : { diff, loading: false, error: null }));
      },
      (failure: unknown) => live && setState({ diff: null, loading: false, error: errorText(failure) }),
    );
    return () => {
      live = false;
    };
  }, [repoPath, filePath, staged, target, revision]);
  return state;
}

/** The files of the selected commit; a failed read keeps the previous list. */
export function useCommitFiles(
  repoPath: string | null,
  commitHash: string | null,
  fetch: CommitFilesFetch = getCommitFiles,
) {
  const [files, setFiles] = useState<CommitFileItem[]>([]);
  const [loading, setLoading] = useState(false);
  const requests = useRef(0);
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  useEffect(() => {
    const request = ++requests.current;
    if (!repoPath || !commitHash) {
      setFiles([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    fetchRef.current(repoPath, commitHash).then(
      (list) => {
        if (request !== requests.current) return;
        setFiles(list);
        setLoading(false);
      },
      () => {
        if (request === requests.current) setLoading(false);
      },
    );
  }, [repoPath, commitHash]);
  return { files, loading };
}
