// The local usage history as the AI tab lists it, and the redacted diagnostics it copies.
import type { TFunction } from "i18next";
import type { AiConfigurationView, AiUsageRecord } from "../../../shared/backend/ai-types";
import { costText } from "../../../shared/ai";
import { localDateTimeSeconds } from "../../../shared/date-text";

/** Newest first: the history is stored oldest first. */
export const newestFirst = (records: readonly AiUsageRecord[]) => [...records].reverse();

export function usageLines(t: TFunction<"settings">, record: AiUsageRecord): string[] {
  const lines = [
    `${localDateTimeSeconds(record.timestamp)} · ${record.durationMs} ms · ${record.status}`,
    t("notes.aiUsageTokens", {
      input: record.inputTokens ?? 0,
      output: record.outputTokens ?? 0,
      cost:
        record.cost === null || record.cost === undefined ? t("notes.aiUsageCostUnavailable") : costText(record.cost),
    }),
  ];
  if (record.routedProvider != null || record.routedModel != null || record.requestId != null) {
    lines.push(
      t("notes.aiUsageRoute", {
        provider: record.routedProvider ?? record.provider,
        model: record.routedModel ?? record.model,
        requestId: record.requestId ?? t("notes.aiModelUnknown"),
      }),
    );
  }
  return lines;
}

/** The host and port of an endpoint, from the parsed URL; throws for one that does not parse. */
export const endpointAuthority = (endpoint: string) => new URL(endpoint).host;

/** The diagnostics text: what the view says about the configuration, without any credential. */
export function diagnosticsText(view: AiConfigurationView, usageHistory: readonly AiUsageRecord[]): string {
  return JSON.stringify(
    {
      enabled: view.enabled,
      provider: view.provider,
      endpointAuthority: endpointAuthority(view.endpoint),
      model: view.model,
      commitMessageModel: view.commitMessageModel,
      configured: view.configured,
      environmentFields: view.environmentFields,
      sources: view.sources,
      usageHistory,
    },
    null,
    2,
  );
}
