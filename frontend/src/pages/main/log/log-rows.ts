import type { TFunction } from "i18next";
import type { CommitHistoryItem, CommitMarkers } from "../../../shared/backend/types";
import { dateFormatter, drawDateText } from "../../../shared/date-text";

/** How long ago a commit was made, in words up to a week and as the locale's date after that. */
export function relativeDate(date: string, now: number, t: TFunction<"centre">, locale?: string): string {
  return drawDateText(date, (then) => {
    const seconds = Math.floor((now - then.getTime()) / 1000);
    if (seconds < 60) return t("log.justNow");
    if (seconds < 3600) return t("log.timeMinutesAgo", { count: Math.floor(seconds / 60) });
    if (seconds < 86_400) return t("log.timeHoursAgo", { count: Math.floor(seconds / 3600) });
    if (seconds < 604_800) return t("log.timeDaysAgo", { count: Math.floor(seconds / 86_400) });
    return dateFormatter(locale).format(then);
  });
}

export type RefKind = "head" | "localBranch" | "upstream" | "remoteBranch" | "tag";

export interface RefEntry {
  kind: RefKind;
  label: string;
  marker: string;
  title: string;
}

export interface RowRefs {
  chips: RefEntry[];
  /** The entries past the fourth, shown as one "+N" chip. */
  rest: RefEntry[];
}

const kindOrder: Record<RefKind, number> = { head: 0, localBranch: 1, upstream: 2, remoteBranch: 3, tag: 4 };
const markers = { localBranch: "L", remoteBranch: "R", tag: "T" } as const;
const titleKeys = {
  localBranch: "log.localBranchRef",
  remoteBranch: "log.remoteBranchRef",
  tag: "log.tagRef",
} as const;

const byKindAndLabel = (a: RefEntry, b: RefEntry) =>
  kindOrder[a.kind] - kindOrder[b.kind] || (a.label < b.label ? -1 : a.label > b.label ? 1 : 0);

/** The ref chips of a row: the checkout and upstream markers first, then the row's own refs. */
export function rowRefs(commit: CommitHistoryItem, commitMarkers: CommitMarkers, t: TFunction<"centre">): RowRefs {
  const entries: RefEntry[] = [];
  if (commitMarkers.localHead === commit.hash) {
    entries.push({ kind: "head", label: "HEAD", marker: "@", title: t("log.currentCheckout") });
  }
  let upstreamLabel: string | null = null;
  if (commitMarkers.upstreamHead === commit.hash) {
    upstreamLabel = commitMarkers.upstreamRef ?? "UPSTREAM";
    entries.push({
      kind: "upstream",
      label: upstreamLabel,
      marker: "U",
      title: t("log.remoteBranchRef", { name: upstreamLabel }),
    });
  }
  for (const decoration of commit.refDecorations) {
    if (decoration.name === upstreamLabel) continue;
    entries.push({
      kind: decoration.kind,
      label: decoration.name,
      marker: markers[decoration.kind],
      title: t(titleKeys[decoration.kind], { name: decoration.name }),
    });
  }
  entries.sort(byKindAndLabel);
  return { chips: entries.slice(0, 4), rest: entries.slice(4) };
}

/** The clipboard text of "Copy Details": one block per commit, blocks apart by an empty line. */
export function commitDetailsText(commits: readonly CommitHistoryItem[]): string {
  return commits
    .map((commit) =>
      [
        `commit ${commit.hash}`,
        `Author: ${commit.author} <${commit.authorEmail}>`,
        `Date: ${commit.date}`,
        "",
        commit.message,
      ].join("\n"),
    )
    .join("\n\n");
}
