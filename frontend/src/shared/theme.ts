import type { ThemeDefinition } from "./backend/app-types";
import { getSystemThemeHint, getThemeBundle } from "./backend/settings";

export type ResolvedTheme = "light" | "dark";

type Field = (theme: ThemeDefinition) => string;

// The font fields accept the word "default", which stands for the embedded families and weights.
const fontProperties: [string, Field, string][] = [
  ["--font-ui", (t) => t.font.uiFamily, "'Inter', sans-serif"],
  ["--font-mono", (t) => t.font.monoFamily, "'JetBrains Mono', monospace"],
  ["--font-weight-regular", (t) => t.font.regularWeight, "400"],
  ["--font-weight-medium", (t) => t.font.mediumWeight, "500"],
  ["--font-weight-semibold", (t) => t.font.semiboldWeight, "600"],
  ["--font-weight-bold", (t) => t.font.boldWeight, "700"],
];

const colourProperties: [string, Field][] = [
  ["--bg", (t) => t.background.base],
  ["--bg-surface", (t) => t.background.surface],
  ["--bg-elevated", (t) => t.background.elevated],
  ["--bg-hover", (t) => t.background.hover],
  ["--bg-subtle", (t) => t.background.subtle],
  ["--row-alternate-bg", (t) => t.background.rowAlternate],
  ["--row-alternate-strong-bg", (t) => t.background.rowAlternateStrong],
  ["--border", (t) => t.border.default],
  ["--border-subtle", (t) => t.border.subtle],
  ["--text-primary", (t) => t.text.primary],
  ["--text-secondary-strong", (t) => t.text.secondaryStrong],
  ["--text-secondary", (t) => t.text.secondary],
  ["--text-muted", (t) => t.text.muted],
  ["--accent", (t) => t.accent.default],
  ["--accent-hover", (t) => t.accent.hover],
  ["--accent-dim", (t) => t.accent.dim],
  ["--selection-bg", (t) => t.accent.selectionBg],
  ["--selection-border", (t) => t.accent.selectionBorder],
  ["--focus-ring", (t) => t.accent.focusRing],
  ["--text-on-accent", (t) => t.text.onAccent],
  ["--green", (t) => t.semantic.green],
  ["--green-dim", (t) => t.semantic.greenDim],
  ["--red", (t) => t.semantic.red],
  ["--red-dim", (t) => t.semantic.redDim],
  ["--yellow", (t) => t.semantic.yellow],
  ["--diff-add-bg", (t) => t.diff.addBg],
  ["--diff-add-text", (t) => t.diff.addText],
  ["--diff-add-border", (t) => t.diff.addBorder],
  ["--diff-del-bg", (t) => t.diff.delBg],
  ["--diff-del-text", (t) => t.diff.delText],
  ["--diff-del-border", (t) => t.diff.delBorder],
  ["--shadow-popover", (t) => t.shadow.popover],
  ["--shadow-dialog", (t) => t.shadow.dialog],
];

/** Sets the theme's tokens as inline properties of the document element, over the built-in values. */
export function applyThemeBundle(theme: ThemeDefinition, element: HTMLElement = document.documentElement): void {
  for (const [property, field, fallback] of fontProperties) {
    const value = field(theme);
    element.style.setProperty(property, value.trim() === "default" ? fallback : value);
  }
  for (const [property, field] of colourProperties) element.style.setProperty(property, field(theme));
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;
}

async function resolveTheme(themeMode: string): Promise<ResolvedTheme> {
  if (themeMode === "Light") return "light";
  if (themeMode === "Dark" || systemPrefersDark()) return "dark";
  try {
    return (await getSystemThemeHint()) === "dark" ? "dark" : "light";
  } catch {
    return "dark";
  }
}

/** Resolves the theme mode, applies the theme files' colours for it and marks the document. */
export async function applyTheme(themeMode: string): Promise<ResolvedTheme> {
  const resolved = await resolveTheme(themeMode);
  try {
    applyThemeBundle((await getThemeBundle())[resolved]);
  } catch {
    // The style sheets' built-in colours stay.
  }
  document.documentElement.setAttribute("data-theme", resolved);
  return resolved;
}
