import { useEffect, useRef, useState } from "react";
import { fetchAvatar } from "../../../shared/backend";
import type { CommitHistoryItem, CommitLogScope } from "../../../shared/backend/types";
import { listen } from "../../../shell";
import type { VisibleRange } from "../../../shared/VirtualList";
import { AVATAR_FIRST_ROWS, AVATAR_ROWS_BELOW, createAvatarQueue, type AvatarQueue } from "./avatar-queue";

const emailsOf = (commits: readonly CommitHistoryItem[]) => commits.map((commit) => commit.authorEmail);

/** The authors' avatars of the rows near the top and in view, looked up while the Log tab is shown. */
export function useAvatars(
  repoPath: string | null,
  scope: CommitLogScope,
  commits: readonly CommitHistoryItem[],
  active: boolean,
  range: VisibleRange,
): AvatarQueue {
  const [, setRevision] = useState(0);
  const [queue] = useState(() =>
    createAvatarQueue({ fetch: fetchAvatar, onChange: () => setRevision((value) => value + 1) }),
  );
  useEffect(() => () => queue.dispose(), [queue]);
  const repoRef = useRef(repoPath);
  repoRef.current = repoPath;
  useEffect(() => queue.reset(repoPath), [queue, repoPath, scope]);
  // Other avatar choices may find other pictures: start over, and ask again for the rows shown.
  const [settingsChanges, setSettingsChanges] = useState(0);
  useEffect(
    () =>
      listen("settings-updated", () => {
        queue.reset(repoRef.current);
        setSettingsChanges((value) => value + 1);
      }),
    [queue],
  );

  useEffect(() => {
    if (active && repoPath !== null) queue.request(emailsOf(commits.slice(0, AVATAR_FIRST_ROWS)));
  }, [queue, commits, active, repoPath, settingsChanges]);
  const commitsRef = useRef(commits);
  commitsRef.current = commits;
  useEffect(() => {
    if (!active || repoPath === null) return;
    queue.request(emailsOf(commitsRef.current.slice(range.start, range.end + AVATAR_ROWS_BELOW)));
  }, [queue, active, repoPath, range.start, range.end, settingsChanges]);

  return queue;
}
