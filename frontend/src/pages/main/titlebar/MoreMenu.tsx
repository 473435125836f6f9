import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ExportPatchScope } from "../../../shared/backend/types";
import { ActionButton } from "./ActionButton";
import { icons } from "./icons";
import { useOutsidePress } from "./use-outside-press";

export interface MoreMenuActions {
  importPatch?: () => void;
  exportPatch?: (scope: ExportPatchScope) => void;
  resetHead?: (mode: "mixed" | "hard") => void;
  /** Present only while AI is enabled and the writing tools exist. */
  ai?: { configured: boolean; writingTools: () => void; configure: () => void };
}

export function MoreMenu({
  repoOpen,
  mutationBusy,
  anyChecked,
  actions,
}: {
  repoOpen: boolean;
  mutationBusy: boolean;
  anyChecked: boolean;
  actions: MoreMenuActions;
}) {
  const { t } = useTranslation("titlebar");
  const [open, setOpen] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => {
    setOpen(false);
    setExportOpen(false);
  }, []);
  useOutsidePress(ref, open, close);
  useEffect(() => {
    if (!repoOpen) close();
  }, [repoOpen, close]);

  const choose = (action: (() => void) | undefined) => () => {
    close();
    action?.();
  };
  const entry = (label: string, action: (() => void) | undefined, enabled = true) => (
    <button
      type="button"
      role="menuitem"
      className="titlebar__menu-item"
      disabled={!enabled || !action}
      onClick={choose(action)}
    >
      {label}
    </button>
  );
  const exportEntry = (label: string, scope: ExportPatchScope, enabled = true) =>
    entry(label, actions.exportPatch ? () => actions.exportPatch?.(scope) : undefined, enabled && !mutationBusy);

  return (
    <div className="titlebar__menu-anchor" ref={ref}>
      <ActionButton
        icon={icons.more}
        label={t("actions.more")}
        disabled={!repoOpen}
        ariaHasPopup
        ariaExpanded={open}
        onClick={() => setOpen((value) => !value)}
      />
      {open && (
        <div className="titlebar__menu" role="menu">
          <div className="titlebar__menu-heading">{t("patchFiles.heading")}</div>
          {entry(t("patchFiles.import"), actions.importPatch, !mutationBusy)}
          <div
            className="titlebar__submenu-anchor"
            onMouseEnter={() => setExportOpen(true)}
            onMouseLeave={() => setExportOpen(false)}
            onFocus={() => setExportOpen(true)}
          >
            <button
              type="button"
              role="menuitem"
              className="titlebar__menu-item"
              aria-haspopup="menu"
              aria-expanded={exportOpen}
            >
              {t("patchFiles.export")}
            </button>
            {exportOpen && (
              <div className="titlebar__menu titlebar__menu--sub" role="menu">
                {exportEntry(t("patchFiles.exportStaged"), "staged")}
                {exportEntry(t("patchFiles.exportUnstaged"), "unstaged")}
                {exportEntry(t("patchFiles.exportAll"), "all")}
                {exportEntry(t("patchFiles.exportSelected"), "selected", anyChecked)}
              </div>
            )}
          </div>
          {actions.ai && (
            <>
              <div className="titlebar__menu-heading">{t("ai.heading")}</div>
              {actions.ai.configured
                ? entry(t("ai.writingTools"), actions.ai.writingTools)
                : entry(t("ai.configure"), actions.ai.configure)}
            </>
          )}
          <div className="titlebar__menu-heading">{t("reset.heading")}</div>
          {entry(t("reset.mixed"), actions.resetHead ? () => actions.resetHead?.("mixed") : undefined, !mutationBusy)}
          {entry(t("reset.hard"), actions.resetHead ? () => actions.resetHead?.("hard") : undefined, !mutationBusy)}
        </div>
      )}
    </div>
  );
}
