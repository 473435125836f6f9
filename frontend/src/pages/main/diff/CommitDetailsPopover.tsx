import { useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { usePopoverDismiss } from "../../../shared/use-popover-dismiss";
import type { CommitDetails } from "../../../shared/backend/types";
import { localDateTimeText } from "../../../shared/date-text";
import { CopyIcon } from "../../../shared/CopyIcon";

export const POPOVER_WIDTH = 360;

export interface AnchorRect {
  top: number;
  bottom: number;
  right: number;
}

/** Below the anchor when it fits, else above it; kept 8 px inside the viewport. */
export function popoverPosition(
  anchor: AnchorRect,
  popoverHeight: number,
  viewport: { width: number; height: number },
  popoverWidth = POPOVER_WIDTH,
) {
  const below = anchor.bottom + 6;
  const top = below + popoverHeight > viewport.height - 8 ? Math.max(8, anchor.top - popoverHeight - 6) : below;
  const left = Math.min(Math.max(anchor.right - popoverWidth, 8), viewport.width - popoverWidth - 8);
  return { top, left };
}

export function CommitDetailsPopover(props: {
  anchor: AnchorRect;
  details: CommitDetails;
  onClose(): void;
  onSelectCommit(hash: string): void;
}) {
  const { t } = useTranslation("diffPanel");
  const { details, onClose } = props;
  const box = useRef<HTMLDivElement>(null);
  // Its size comes from its content (a message widens it), so it is placed once it is measured.
  const [size, setSize] = useState({ width: POPOVER_WIDTH, height: 0 });
  useLayoutEffect(
    () => setSize({ width: box.current?.offsetWidth || POPOVER_WIDTH, height: box.current?.offsetHeight ?? 0 }),
    [details],
  );
  usePopoverDismiss(box, onClose);

  const position = popoverPosition(
    props.anchor,
    size.height,
    { width: window.innerWidth, height: window.innerHeight },
    size.width,
  );
  const committerDiffers =
    details.committer !== details.author ||
    details.committerEmail !== details.authorEmail ||
    details.committerDate !== details.authorDate;
  return (
    <div ref={box} className="commit-details-popover" role="dialog" style={{ position: "fixed", ...position }}>
      <button
        type="button"
        className="commit-details-popover__close"
        aria-label={t("commitDetails.close")}
        onClick={onClose}
      >
        ×
      </button>
      <section>
        <h4>{t("commitDetails.hash")}</h4>
        <code>{details.hash}</code>
        <button
          type="button"
          title={t("commitDetails.copyFullHash")}
          onClick={() => void navigator.clipboard?.writeText(details.hash).catch(() => undefined)}
        >
          <CopyIcon />
        </button>
      </section>
      <section>
        <h4>{t("commitDetails.author")}</h4>
        <div>
          {details.author} &lt;{details.authorEmail}&gt;
        </div>
        <div>{localDateTimeText(details.authorDate)}</div>
      </section>
      {committerDiffers && (
        <section>
          <h4>{t("commitDetails.committer")}</h4>
          <div>
            {details.committer} &lt;{details.committerEmail}&gt;
          </div>
          <div>{localDateTimeText(details.committerDate)}</div>
        </section>
      )}
      {details.body.trim() !== "" && (
        <section>
          <h4>{t("commitDetails.message")}</h4>
          <pre>{details.body}</pre>
        </section>
      )}
      {details.parentHashes.length > 0 && (
        <section>
          <h4>{t("commitDetails.parents")}</h4>
          {details.parentHashes.map((hash) => (
            <button
              key={hash}
              type="button"
              className="chip"
              title={hash}
              onClick={() => {
                props.onSelectCommit(hash);
                onClose();
              }}
            >
              {hash.slice(0, 7)}
            </button>
          ))}
        </section>
      )}
      {details.tags.length > 0 && (
        <section>
          <h4>{t("commitDetails.tags")}</h4>
          {details.tags.map((tag) => (
            <span key={tag} className="chip">
              {tag}
            </span>
          ))}
        </section>
      )}
      {details.trailers.map((trailer, index) => (
        <section key={`${trailer.key}:${index}`}>
          <h4>{trailer.key}</h4>
          <div>{trailer.value}</div>
        </section>
      ))}
    </div>
  );
}
