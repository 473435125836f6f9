import { invoke } from "../shell";

export type ResolvedTheme = "light" | "dark";

/** One theme of the theme files, as `get_theme_bundle` answers it. */
export interface ThemeDefinition {
  name: string;
  /** The appearance it is made for: "light" or "dark". */
  mode: string;
  font: {
    uiFamily: string;
    monoFamily: string;
    regularWeight: string;
    mediumWeight: string;
    semiboldWeight: string;
    boldWeight: string;
  };
  background: {
    base: string;
    surface: string;
    elevated: string;
    hover: string;
    subtle: string;
    rowAlternate: string;
    rowAlternateStrong: string;
  };
  border: { default: string; subtle: string };
  text: { primary: string; secondaryStrong: string; secondary: string; muted: string; onAccent: string };
  accent: {
    default: string;
    hover: string;
    dim: string;
    selectionBg: string;
    selectionBorder: string;
    focusRing: string;
  };
  semantic: { green: string; greenDim: string; red: string; redDim: string; yellow: string };
  diff: { addBg: string; addText: string; addBorder: string; delBg: string; delText: string; delBorder: string };
  shadow: { popover: string; dialog: string };
}

export interface ThemeBundle {
  light: ThemeDefinition;
  dark: ThemeDefinition;
}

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
    return (await invoke<string>("get_system_theme_hint")) === "dark" ? "dark" : "light";
  } catch {
    return "dark";
  }
}

/** Resolves the theme mode, applies the theme files' colours for it and marks the document. */
export async function applyTheme(themeMode: string): Promise<ResolvedTheme> {
  const resolved = await resolveTheme(themeMode);
  try {
    applyThemeBundle((await invoke<ThemeBundle>("get_theme_bundle"))[resolved]);
  } catch {
    // The style sheets' built-in colours stay.
  }
  document.documentElement.setAttribute("data-theme", resolved);
  return resolved;
}
