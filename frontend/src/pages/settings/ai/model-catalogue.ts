// The model catalogue's arithmetic: the query a page of models is asked with, the lines an entry
// shows, and which reasoning levels the endpoint is known to take.
import type { TFunction } from "i18next";
import type {
  AiConfigurationView,
  AiEffortCapability,
  AiModelInfo,
  AiModelQuery,
  AiModelSort,
  AiReasoningPreference,
} from "../../../shared/backend/ai-types";
import type { AiDraft } from "./ai-draft";

export const CATALOGUE_PAGE_SIZE = 100;

export interface CatalogueFilters {
  programmingOnly: boolean;
  zdrOnly: boolean;
  sort: AiModelSort;
  author: string;
  hostingProvider: string;
  minimumContextLength: string;
  maximumPromptPrice: string;
  maximumCompletionPrice: string;
}

export const NO_FILTERS: CatalogueFilters = {
  programmingOnly: false,
  zdrOnly: false,
  sort: "Popularity",
  author: "",
  hostingProvider: "",
  minimumContextLength: "",
  maximumPromptPrice: "",
  maximumCompletionPrice: "",
};

export const SORTS: readonly [AiModelSort, string][] = [
  ["Popularity", "aiModelSortPopularity"],
  ["PromptPrice", "aiModelSortPromptPrice"],
  ["CompletionPrice", "aiModelSortCompletionPrice"],
  ["Context", "aiModelSortContext"],
  ["Latency", "aiModelSortLatency"],
  ["Throughput", "aiModelSortThroughput"],
  ["CodingScore", "aiModelSortCoding"],
  ["Newest", "aiModelSortNewest"],
];

/** How many filters differ from their resting value, for the summary of the block. */
export function activeFilterCount(filters: CatalogueFilters): number {
  const texts = [
    filters.author,
    filters.hostingProvider,
    filters.minimumContextLength,
    filters.maximumPromptPrice,
    filters.maximumCompletionPrice,
  ].filter((text) => text.trim() !== "").length;
  return texts + Number(filters.programmingOnly) + Number(filters.zdrOnly) + Number(filters.sort !== "Popularity");
}

function finite(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

/** A price typed per million tokens, as the per-token limit of the query; none below 0. */
function perTokenPrice(text: string): number | null {
  const value = finite(text);
  return value === null || value < 0 ? null : value / 1_000_000;
}

/** The first page of a catalogue with no filters, as the ChatGPT sign-in lists it. */
export const firstPageQuery = (): AiModelQuery => ({
  search: "",
  page: 1,
  pageSize: CATALOGUE_PAGE_SIZE,
  programmingOnly: false,
  author: "",
  hostingProvider: "",
  minimumContextLength: null,
  maximumPromptPrice: null,
  maximumCompletionPrice: null,
  zdrOnly: false,
  sort: "Popularity",
});

/** The query of page `page`; ChatGPT's catalogue takes no filters. */
export function catalogueQuery(
  provider: string,
  search: string,
  page: number,
  filters: CatalogueFilters,
): AiModelQuery {
  if (provider === "ChatGpt") return { ...firstPageQuery(), search, page, sort: filters.sort };
  const minimum = finite(filters.minimumContextLength);
  return {
    search,
    page,
    pageSize: CATALOGUE_PAGE_SIZE,
    programmingOnly: filters.programmingOnly,
    author: filters.author,
    hostingProvider: filters.hostingProvider,
    minimumContextLength: minimum !== null && minimum > 0 ? minimum : null,
    maximumPromptPrice: perTokenPrice(filters.maximumPromptPrice),
    maximumCompletionPrice: perTokenPrice(filters.maximumCompletionPrice),
    zdrOnly: filters.zdrOnly,
    sort: filters.sort,
  };
}

/** A per-token price (a decimal text) per million tokens; four decimals for small non-zero prices. */
export function priceText(t: TFunction<"settings">, price: string | null | undefined): string {
  const value = price === null || price === undefined || price.trim() === "" ? NaN : Number(price);
  if (!Number.isFinite(value) || value < 0) return t("notes.aiModelUnknown");
  const perMillion = value * 1_000_000;
  const digits = perMillion !== 0 && perMillion < 0.01 ? 4 : 2;
  return t("notes.aiModelPricePerMillion", { price: perMillion.toFixed(digits) });
}

// Shared formatters: one made per entry and figure would cost more than the list itself.
const counts = new Intl.NumberFormat();
const fractions = new Map(
  [1, 2].map((digits) => [digits, new Intl.NumberFormat(undefined, { maximumFractionDigits: digits })]),
);

function measure(value: number | null | undefined, digits: 1 | 2, limit = Infinity): string | null {
  if (typeof value !== "number" || !Number.isFinite(value) || value < 0 || value > limit) return null;
  return fractions.get(digits)!.format(value);
}

/** The lines under an entry's name, in their order; a line with nothing to say is left out. */
export function modelLines(t: TFunction<"settings">, model: AiModelInfo): string[] {
  const lines: string[] = [];
  const facts = [
    typeof model.contextLength === "number"
      ? t("notes.aiModelContext", { count: counts.format(model.contextLength) })
      : null,
    model.reasoning ? t("notes.aiModelReasoning") : null,
    model.structuredOutput ? t("notes.aiModelStructuredOutput") : null,
  ].filter((part): part is string => part !== null);
  if (facts.length > 0) lines.push(facts.join(" · "));
  if (model.promptPrice != null || model.completionPrice != null) {
    lines.push(
      t("notes.aiModelPrices", {
        prompt: priceText(t, model.promptPrice),
        completion: priceText(t, model.completionPrice),
      }),
    );
  }
  const providers = model.availableProviders ?? [];
  const quantisations = model.quantisations ?? [];
  if (providers.length > 0 || quantisations.length > 0) {
    const unknown = t("notes.aiModelUnknown");
    lines.push(
      t("notes.aiModelEndpoints", {
        providers: providers.length > 0 ? providers.join(", ") : unknown,
        quantisations: quantisations.length > 0 ? quantisations.join(", ") : unknown,
      }),
    );
  }
  if (model.latency != null || model.throughput != null || model.uptime != null) {
    const unknown = t("notes.aiModelUnknown");
    lines.push(
      t("notes.aiModelPerformance", {
        latency: measure(model.latency, 2) ?? unknown,
        throughput: measure(model.throughput, 1) ?? unknown,
        uptime: measure(model.uptime, 2, 100) ?? unknown,
      }),
    );
  }
  return lines;
}

/** The view's capability applies only to the provider, endpoint and model the draft names now. */
export function effectiveCapability(view: AiConfigurationView | null, draft: AiDraft): AiEffortCapability {
  if (
    !view ||
    view.provider !== draft.provider ||
    view.endpoint !== draft.endpoint.trim() ||
    view.model !== draft.model.trim()
  ) {
    return { status: "unknown" };
  }
  return view.effortCapability ?? { status: "unknown" };
}

export const REASONING_CHOICES: readonly [AiReasoningPreference, string][] = [
  ["Automatic", "aiReasoningAutomatic"],
  ["Off", "aiReasoningOff"],
  ["ProviderDefault", "aiReasoningProviderDefault"],
  ["Low", "aiReasoningLow"],
  ["Medium", "aiReasoningMedium"],
  ["High", "aiReasoningHigh"],
];

/** Whether the endpoint may be asked for this reasoning level. */
export function reasoningAllowed(capability: AiEffortCapability, level: AiReasoningPreference): boolean {
  if (level !== "Low" && level !== "Medium" && level !== "High") return true;
  if (capability.status === "unsupported") return false;
  if (capability.status === "supported") return capability.levels.includes(level);
  return true;
}
