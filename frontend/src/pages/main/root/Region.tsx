import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { RenderFailureBoundary } from "../../../shared/RenderFailureBoundary";

export type RegionName = "window" | "sidebar" | "changes" | "log" | "diff" | "dialog";

function reportFailure(error: Error, componentStack: string) {
  console.error(`[main-window] ${error.message}\n${error.stack ?? ""}\n${componentStack}`);
}

/**
 * One region of the main window, drawn inside its own failure boundary: a region that fails to draw
 * says so in its place and offers to draw it again, and the others stay as they were.
 */
export function Region(props: { name: RegionName; onReload?: () => void | Promise<unknown>; children: ReactNode }) {
  const { t } = useTranslation("projectView");
  const boundary = (
    <RenderFailureBoundary
      region={{
        title: t(`regionFailure.${props.name}`),
        reloadLabel: t("regionFailure.reload"),
        onReload: props.onReload,
      }}
      onRenderFailure={reportFailure}
    >
      {props.children}
    </RenderFailureBoundary>
  );
  // A dialog's failure stands where the dialog would have stood, above the window.
  return props.name === "dialog" ? <div className="app__dialog-region">{boundary}</div> : boundary;
}
