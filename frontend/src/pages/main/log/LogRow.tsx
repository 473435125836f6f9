import { memo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { CommitHistoryItem, CommitMarkers, SignatureStatus } from "../../../shared/backend/types";
import { generatedAvatarColourClass, generatedAvatarInitials } from "../../../shared/generated-avatar";
import type { GraphRow } from "./commit-graph";
import { GraphCell } from "./GraphCell";
import { SignatureBadge } from "./SignatureBadge";
import { relativeDate, rowRefs, type RowRefs } from "./log-rows";

export interface LogRowProps {
  commit: CommitHistoryItem;
  markers: CommitMarkers;
  selected: boolean;
  now: number;
  /** The author's picture, laid over the initials once known. */
  avatar?: string;
  /** The verified outcome when known, else the history's own status. */
  signature: SignatureStatus;
  /** The row's graph slice, while the graph is drawn; apart from it, so that the row's memo holds while scrolling. */
  graph?: GraphRow;
  graphWidth?: number;
  graphOffset?: number;
  highlight?: ReadonlySet<string> | null;
  onHover?(hash: string | null): void;
  onMouseDown(event: React.MouseEvent, hash: string): void;
  onClick(event: React.MouseEvent, hash: string): void;
  onContextMenu(event: React.MouseEvent, hash: string): void;
  onOpenSignature(hash: string, badge: HTMLElement): void;
}

function RefChips({ refs, prominent }: { refs: RowRefs; prominent: boolean }) {
  const { t } = useTranslation("centre");
  if (refs.chips.length === 0) return null;
  return (
    <span
      className={`log-view__refs${prominent ? " log-view__refs--prominent" : ""}`}
      role="group"
      aria-label={t("log.commitRefs")}
    >
      {refs.chips.map((entry) => (
        <span
          key={`${entry.kind}:${entry.label}`}
          className={`log-view__ref log-view__ref--${entry.kind}`}
          title={entry.title}
        >
          <span className="log-view__ref-marker">{entry.marker}</span>
          {entry.label}
        </span>
      ))}
      {refs.rest.length > 0 && (
        <span
          className="log-view__ref log-view__ref--more"
          title={t("log.moreRefsLabel", {
            count: refs.rest.length,
            refs: refs.rest.map((entry) => entry.label).join(", "),
          })}
        >
          {t("log.moreRefs", { count: refs.rest.length })}
        </span>
      )}
    </span>
  );
}

function Avatar({ author, image }: { author: string; image?: string }) {
  const [loaded, setLoaded] = useState<string | null>(null);
  return (
    <span className={`log-view__avatar generated-avatar ${generatedAvatarColourClass(author)}`} aria-hidden="true">
      {generatedAvatarInitials(author)}
      {image && (
        <img
          className={`log-view__avatar-image${loaded === image ? " log-view__avatar-image--loaded" : ""}`}
          src={image}
          alt=""
          onLoad={() => setLoaded(image)}
        />
      )}
    </span>
  );
}

/** One commit of the Log: avatar, subject, refs and the meta line. Git texts stay text nodes. */
export const LogRow = memo(function LogRow(props: LogRowProps) {
  const { t, i18n } = useTranslation("centre");
  const { commit, markers, selected } = props;
  const refs = rowRefs(commit, markers, t);
  // The selected row and the checkout's row show their refs beside the subject.
  const prominent = selected || markers.localHead === commit.hash;
  return (
    <div
      role="option"
      aria-selected={selected}
      data-hash={commit.hash}
      className={`log-view__row${selected ? " log-view__row--selected" : ""}`}
      onMouseDown={(event) => props.onMouseDown(event, commit.hash)}
      onClick={(event) => props.onClick(event, commit.hash)}
      onContextMenu={(event) => props.onContextMenu(event, commit.hash)}
      onMouseEnter={props.onHover && (() => props.onHover?.(commit.hash))}
      // The list lends this element to another commit as it scrolls under a still pointer: the
      // move the engine sends after a scroll tells which commit is under it now.
      onMouseMove={props.onHover && (() => props.onHover?.(commit.hash))}
      onMouseLeave={props.onHover && (() => props.onHover?.(null))}
    >
      {props.graph && (
        <GraphCell
          commit={commit}
          row={props.graph}
          width={props.graphWidth ?? 0}
          offset={props.graphOffset ?? 0}
          highlight={props.highlight ?? null}
        />
      )}
      <Avatar author={commit.author} image={props.avatar} />
      <span className="log-view__content">
        <span className="log-view__subject-line">
          <span className="log-view__subject">{commit.message}</span>
          {prominent && <RefChips refs={refs} prominent />}
        </span>
        <span className="log-view__meta">
          <span className="log-view__hash">{commit.shortHash}</span>
          {!prominent && <RefChips refs={refs} prominent={false} />}
          <SignatureBadge status={props.signature} onOpen={(badge) => props.onOpenSignature(commit.hash, badge)} />
          <span className="log-view__author">{commit.author}</span>
          <span className="log-view__date">{relativeDate(commit.date, props.now, t, i18n.language)}</span>
        </span>
      </span>
    </div>
  );
});
