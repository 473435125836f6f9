import i18n from "../i18n";
import { confirm } from "../dialogs";
import type { AiContextPreview } from "../backend/ai-types";

const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, { ns: "ai", ...values });

/** "{provider} via {authority}": where the context goes. */
export const destinationLine = (preview: AiContextPreview) =>
  t("context.destination", { provider: preview.provider, authority: preview.destinationAuthority });

export const filesLine = (preview: AiContextPreview) => t("context.files", { count: preview.files.length });

/**
 * The size against the limit. A commit context above its limit is summarised by the back end
 * rather than refused, and `summarised` says so; the other previews always take the plain form.
 */
export function sizeLine(preview: AiContextPreview, summarised = false): string {
  const values = { size: preview.contextSizeKib, limit: preview.contextLimitKib };
  const over = summarised && preview.contextSizeKib > preview.contextLimitKib;
  return t(over ? "context.sizeRequiresSummary" : "context.size", values);
}

export const excludedLine = (preview: AiContextPreview) =>
  t("context.excludedFiles", { count: preview.excludedFiles.length });

export const excludedScopeNote = () => t("context.excludedScope");

export const consentLine = (preview: AiContextPreview) =>
  t("context.consent", { authority: preview.destinationAuthority });

/** Whether a run must show the preview and ask before it sends anything. */
export const previewNeedsQuestion = (preview: AiContextPreview, consentRequired: boolean) =>
  consentRequired || preview.excludedFiles.length > 0;

/** The question's text: what goes where, what the privacy policy kept back, and the consent. */
export function previewQuestionText(preview: AiContextPreview, consentRequired: boolean, summarised = false): string {
  const lines = [destinationLine(preview), filesLine(preview), sizeLine(preview, summarised), ""];
  if (preview.excludedFiles.length > 0) {
    lines.push(excludedLine(preview), ...preview.excludedFiles, excludedScopeNote(), "");
  }
  if (consentRequired) lines.push(consentLine(preview));
  return lines.join("\n");
}

/**
 * Asks, in a warning confirmation titled "Outbound context preview", whether to send this context.
 * A new destination is allowed with "Allow this destination", else the run goes on with "Generate".
 * True only when the user agreed; granting the consent is the caller's next step.
 */
export function confirmOutboundContext(
  preview: AiContextPreview,
  consentRequired: boolean,
  summarised = false,
): Promise<boolean> {
  return confirm(previewQuestionText(preview, consentRequired, summarised), {
    title: t("context.title"),
    kind: "warning",
    okLabel: t(consentRequired ? "actions.allowDestination" : "actions.generate"),
    cancelLabel: t("actions.cancel"),
  });
}
