import { useEffect, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import "./i18n";
import { showWindow } from "./backend/windows";
import { withdrawTooltipsOfPressedControls } from "./tooltip-withdrawal";

function AfterFirstRender({ page: Page, then }: { page: ComponentType; then: () => void }) {
  // `then` is the one function startPage was given, so this runs once.
  useEffect(() => then(), [then]);
  return <Page />;
}

/**
 * Renders a page's root component into `#root` and runs `then` once it has been rendered. Every
 * page keeps a pressed control's tooltip off what the press opened.
 */
export function startPage(page: ComponentType, then: () => void = () => {}): void {
  const container = document.getElementById("root");
  if (!container) throw new Error("the page has no #root element");
  withdrawTooltipsOfPressedControls();
  createRoot(container).render(<AfterFirstRender page={page} then={then} />);
}

/**
 * The secondary windows are created hidden; showing them on the turn after the first render
 * lets them appear with their content painted.
 */
export function showWindowNextTurn(label: string): () => void {
  return () => {
    setTimeout(() => void showWindow(label), 0);
  };
}
