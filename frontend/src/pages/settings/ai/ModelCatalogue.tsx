// The model catalogue under the "Model" field: OpenRouter's filters, the search, one page of models
// and the pager. Choosing an entry fills the model field it targets.
import type { TFunction } from "i18next";
import type { AiModelSort } from "../../../shared/backend/ai-types";
import { Button, Row, Select, TextField } from "../controls";
import { activeFilterCount, modelLines, SORTS, type CatalogueFilters } from "./model-catalogue";
import type { AiTab, CatalogueTarget } from "./use-ai-tab";

function Filters({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const { filters } = ai.state;
  const set = (fields: Partial<CatalogueFilters>) => ai.edit({ filters: { ...ai.state.filters, ...fields } });
  const count = activeFilterCount(filters);
  const toggle = (field: "programmingOnly" | "zdrOnly", label: string) => (
    <button
      type="button"
      className={`settings-window__button${filters[field] ? " settings-window__button--pressed" : ""}`}
      aria-pressed={filters[field]}
      onClick={() => set({ [field]: !filters[field] })}
    >
      {label}
    </button>
  );
  return (
    <details className="settings-window__filters">
      <summary>
        {t("labels.aiModelFilters")}
        {count > 0 && ` ${t("notes.aiModelFiltersActive", { count })}`}
      </summary>
      {toggle("programmingOnly", t("labels.aiProgrammingModels"))}
      {toggle("zdrOnly", t("labels.aiZdrModels"))}
      <Select
        label={t("labels.aiModelSort")}
        value={filters.sort}
        choices={SORTS.map(([value, text]) => ({ value, text: t(`options.${text}`) }))}
        onChange={(value) => set({ sort: value as AiModelSort })}
      />
      <TextField
        label={t("labels.aiModelAuthor")}
        placeholder={t("placeholders.aiModelAuthor")}
        value={filters.author}
        onChange={(author) => set({ author })}
      />
      <TextField
        label={t("labels.aiModelHostingProvider")}
        placeholder={t("placeholders.aiModelHostingProvider")}
        value={filters.hostingProvider}
        onChange={(hostingProvider) => set({ hostingProvider })}
      />
      <TextField
        label={t("labels.aiModelMinimumContext")}
        placeholder={t("placeholders.aiModelMinimumContext")}
        inputMode="numeric"
        value={filters.minimumContextLength}
        onChange={(minimumContextLength) => set({ minimumContextLength })}
      />
      <TextField
        label={t("labels.aiModelMaximumPromptPrice")}
        placeholder={t("placeholders.aiModelMaximumPromptPrice")}
        inputMode="decimal"
        value={filters.maximumPromptPrice}
        onChange={(maximumPromptPrice) => set({ maximumPromptPrice })}
      />
      <TextField
        label={t("labels.aiModelMaximumCompletionPrice")}
        placeholder={t("placeholders.aiModelMaximumCompletionPrice")}
        inputMode="decimal"
        value={filters.maximumCompletionPrice}
        onChange={(maximumCompletionPrice) => set({ maximumCompletionPrice })}
      />
    </details>
  );
}

export function ModelCatalogue({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const { draft, models, page, hasMore, discovering, search, target } = ai.state;
  const targetValue =
    draft.splitCommitModel && target === "commitMessageModel" ? draft.commitMessageModel : draft.model;
  return (
    <Row label={t("labels.aiModelDiscovery")} note={t("notes.aiManualModelFallback")}>
      {draft.splitCommitModel && (
        <Select
          label={t("labels.aiModelCatalogueTarget")}
          value={target}
          choices={[
            { value: "model", text: t("options.aiModelTargetDefault") },
            { value: "commitMessageModel", text: t("options.aiModelTargetCommitMessage") },
          ]}
          onChange={(value) => ai.edit({ target: value as CatalogueTarget })}
        />
      )}
      {draft.provider === "OpenRouter" && <Filters ai={ai} t={t} />}
      <div className="settings-window__search-row">
        <TextField
          label={t("placeholders.aiModelSearch")}
          placeholder={t("placeholders.aiModelSearch")}
          value={search}
          onChange={(text) => ai.edit({ search: text })}
        />
        <Button disabled={discovering} onClick={() => void ai.listPage(1)}>
          {discovering ? t("actions.discoveringAiModels") : t("actions.discoverAiModels")}
        </Button>
      </div>
      <div className="settings-window__model-list" role="listbox" aria-label={t("labels.aiModelsAvailable")}>
        {models.map((model) => (
          <button
            key={model.id}
            type="button"
            role="option"
            aria-selected={model.id === targetValue}
            className="settings-window__model"
            onClick={() => void ai.chooseModel(model.id)}
          >
            <strong>{model.name}</strong> <code>{model.id}</code>
            {modelLines(t, model).map((line, index) => (
              <div key={index} className="settings-window__model-line">
                {line}
              </div>
            ))}
          </button>
        ))}
      </div>
      {(page > 1 || hasMore) && (
        <div className="settings-window__pager">
          <Button disabled={discovering || page <= 1} onClick={() => void ai.listPage(page - 1)}>
            {t("actions.previousAiModels")}
          </Button>
          <span>{t("notes.aiModelPage", { count: page })}</span>
          <Button disabled={discovering || !hasMore} onClick={() => void ai.listPage(page + 1)}>
            {t("actions.nextAiModels")}
          </Button>
        </div>
      )}
    </Row>
  );
}
