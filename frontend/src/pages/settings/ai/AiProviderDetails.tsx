// The sections only some providers have: OpenRouter's routing, Azure's deployment, and the protocol
// of an OpenAI-compatible endpoint.
import type { TFunction } from "i18next";
import { Row, Section, Select, Switch, TextField } from "../controls";
import { managedNote } from "./ai-controls";
import type { OpenRouterDraft } from "./ai-draft";
import type { AiTab } from "./use-ai-tab";

function OpenRouterSection({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const settings = ai.state.draft.openRouter;
  const set = (fields: Partial<OpenRouterDraft>) =>
    ai.editDraft({ openRouter: { ...ai.state.draft.openRouter, ...fields } });
  const text = (field: keyof OpenRouterDraft & string, label: string, inputMode?: "decimal") => (
    <Row label={t(`labels.${label}`)}>
      <TextField
        label={t(`labels.${label}`)}
        value={settings[field] as string}
        inputMode={inputMode}
        onChange={(value) => set({ [field]: value })}
      />
    </Row>
  );
  return (
    <Section title={t("labels.aiGroupOpenRouter")}>
      <Row label={t("labels.aiOpenRouterPrivacy")}>
        <Select
          label={t("labels.aiOpenRouterPrivacy")}
          value={settings.privacy}
          choices={[
            { value: "NoDataCollection", text: t("options.aiOpenRouterNoCollection") },
            { value: "StrictZdr", text: t("options.aiOpenRouterStrictZdr") },
            { value: "AccountDefault", text: t("options.aiOpenRouterAccountDefault") },
          ]}
          onChange={(privacy) => set({ privacy })}
        />
      </Row>
      <Row>
        <Switch
          label={t("labels.aiOpenRouterFallbacks")}
          checked={settings.allowFallbacks}
          onChange={(allowFallbacks) => set({ allowFallbacks })}
        />
        <Switch
          label={t("labels.aiOpenRouterRequireParameters")}
          checked={settings.requireParameters}
          onChange={(requireParameters) => set({ requireParameters })}
        />
        <Switch
          label={t("labels.aiOpenRouterDiagnostics")}
          checked={settings.diagnostics}
          onChange={(diagnostics) => set({ diagnostics })}
        />
      </Row>
      <Row label={t("labels.aiOpenRouterRouting")}>
        <Select
          label={t("labels.aiOpenRouterRouting")}
          value={settings.routingStrategy}
          choices={[
            { value: "Default", text: t("options.aiOpenRouterRoutingDefault") },
            { value: "Price", text: t("options.aiOpenRouterRoutingPrice") },
            { value: "Latency", text: t("options.aiOpenRouterRoutingLatency") },
            { value: "Throughput", text: t("options.aiOpenRouterRoutingThroughput") },
          ]}
          onChange={(routingStrategy) => set({ routingStrategy })}
        />
      </Row>
      {text("maxPromptPrice", "aiOpenRouterMaxPromptPrice", "decimal")}
      <Row label={t("labels.aiOpenRouterMaxCompletionPrice")} note={t("notes.aiOpenRouterPriceUnits")}>
        <TextField
          label={t("labels.aiOpenRouterMaxCompletionPrice")}
          value={settings.maxCompletionPrice}
          inputMode="decimal"
          onChange={(maxCompletionPrice) => set({ maxCompletionPrice })}
        />
      </Row>
      {text("preferredProviders", "aiOpenRouterPreferredProviders")}
      {text("allowedProviders", "aiOpenRouterAllowedProviders")}
      {text("ignoredProviders", "aiOpenRouterIgnoredProviders")}
      {text("preferredMaxLatency", "aiOpenRouterLatency", "decimal")}
      {text("preferredMinThroughput", "aiOpenRouterThroughput", "decimal")}
    </Section>
  );
}

function AzureSection({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const { draft } = ai.state;
  const { managed } = ai.facts;
  return (
    <Section title={t("labels.aiGroupAzure")}>
      <Row label={t("labels.aiAzureDeployment")} note={managedNote(t, managed("azureDeployment"))}>
        <TextField
          label={t("labels.aiAzureDeployment")}
          value={draft.azureDeployment}
          readOnly={managed("azureDeployment")}
          onChange={(azureDeployment) => ai.editDraft({ azureDeployment })}
        />
      </Row>
      <Row label={t("labels.aiAzureApiVersion")} note={managedNote(t, managed("azureApiVersion"))}>
        <TextField
          label={t("labels.aiAzureApiVersion")}
          value={draft.azureApiVersion}
          readOnly={managed("azureApiVersion")}
          onChange={(azureApiVersion) => ai.editDraft({ azureApiVersion })}
        />
      </Row>
    </Section>
  );
}

function CompatibleSection({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const { draft } = ai.state;
  return (
    <Section title={t("labels.aiGroupCompatible")}>
      <Row label={t("labels.aiApiStyle")}>
        <Select
          label={t("labels.aiApiStyle")}
          value={draft.apiStyle}
          choices={[
            { value: "ChatCompletions", text: t("options.aiApiStyleChat") },
            { value: "Responses", text: t("options.aiApiStyleResponses") },
          ]}
          onChange={(apiStyle) => ai.editDraft({ apiStyle })}
        />
      </Row>
      <Row label={t("labels.aiRequestPath")}>
        <TextField
          label={t("labels.aiRequestPath")}
          placeholder="/chat/completions"
          value={draft.requestPath}
          onChange={(requestPath) => ai.editDraft({ requestPath })}
        />
      </Row>
      <Row label={t("labels.aiModelsPath")}>
        <TextField
          label={t("labels.aiModelsPath")}
          placeholder="/models"
          value={draft.modelsPath}
          onChange={(modelsPath) => ai.editDraft({ modelsPath })}
        />
      </Row>
      <Row label={t("labels.aiAuthMode")}>
        <Select
          label={t("labels.aiAuthMode")}
          value={draft.authMode}
          choices={[
            { value: "Bearer", text: t("options.aiAuthBearer") },
            { value: "Header", text: t("options.aiAuthHeader") },
            { value: "None", text: t("options.aiAuthNone") },
          ]}
          onChange={(authMode) => ai.editDraft({ authMode })}
        />
      </Row>
      {draft.authMode === "Header" && (
        <Row label={t("labels.aiAuthHeader")}>
          <TextField
            label={t("labels.aiAuthHeader")}
            value={draft.authHeader}
            onChange={(authHeader) => ai.editDraft({ authHeader })}
          />
        </Row>
      )}
      <Row label={t("labels.aiMaxTokensField")}>
        <TextField
          label={t("labels.aiMaxTokensField")}
          placeholder="max_tokens"
          value={draft.maxTokensField}
          onChange={(maxTokensField) => ai.editDraft({ maxTokensField })}
        />
      </Row>
    </Section>
  );
}

export function AiProviderDetails({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  switch (ai.state.draft.provider) {
    case "OpenRouter":
      return <OpenRouterSection ai={ai} t={t} />;
    case "AzureOpenAi":
      return <AzureSection ai={ai} t={t} />;
    case "OpenAiCompatible":
      return <CompatibleSection ai={ai} t={t} />;
    default:
      return null;
  }
}
