// The "Provider" section of the AI tab: which profile, its name and provider, the provider's
// endpoint and credential (or ChatGPT account), and the models.
import type { TFunction } from "i18next";
import { Button, Row, Section, Select, Switch, TextField, Warning } from "../controls";
import { managedNote } from "./ai-controls";
import { AiCredentialPanel } from "./AiCredentialPanel";
import { BEDROCK_REGIONS, bedrockRegionOf, bedrockRuntimeUrl, PROVIDERS, usesPlainHttp } from "./ai-providers";
import { ChatGptAccountBlock } from "./ChatGptAccountBlock";
import { ModelCatalogue } from "./ModelCatalogue";
import type { AiTab } from "./use-ai-tab";

const CUSTOM_ENDPOINT = "custom";

function ProfileRow({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const { view, draft } = ai.state;
  const choices = [
    ...(draft.profileId === "" ? [{ value: "", text: t("options.aiProfileNew") }] : []),
    ...(view?.profiles ?? []).map((profile) => ({ value: profile.id, text: profile.name || profile.id })),
  ];
  return (
    <Row label={t("labels.aiProfile")}>
      <Select
        label={t("labels.aiProfile")}
        value={draft.profileId}
        choices={choices}
        onChange={(id) => void ai.chooseProfile(id)}
      />
      <Button onClick={ai.newProfile}>{t("actions.newAiProfile")}</Button>
      {draft.profileId !== "" && (
        <Button onClick={() => void ai.deleteProfile()}>{t("actions.deleteAiProfile")}</Button>
      )}
    </Row>
  );
}

function BedrockRows({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const { draft } = ai.state;
  const { managed } = ai.facts;
  const region = bedrockRegionOf(draft.endpoint);
  return (
    <>
      <Row
        label={t("labels.aiAuthentication")}
        note={managedNote(t, managed("authMode"), t("notes.aiBedrockAuthentication"))}
      >
        <Select
          label={t("labels.aiAuthentication")}
          value={draft.authMode}
          disabled={managed("authMode")}
          choices={[
            { value: "Bearer", text: t("options.aiAuthBearer") },
            { value: "AwsSigV4", text: t("options.aiAuthAwsSigV4") },
          ]}
          onChange={(authMode) => ai.editDraft({ authMode })}
        />
      </Row>
      <Row
        label={t("labels.aiBedrockRuntimeEndpoint")}
        note={managedNote(t, managed("endpoint"), t("notes.aiBedrockRuntimeEndpoint"))}
      >
        <Select
          label={t("labels.aiBedrockRuntimeEndpoint")}
          value={region ?? CUSTOM_ENDPOINT}
          disabled={managed("endpoint")}
          choices={[
            ...BEDROCK_REGIONS.map((code) => ({ value: code, text: code })),
            { value: CUSTOM_ENDPOINT, text: t("options.aiBedrockRuntimeCustom") },
          ]}
          onChange={(value) => ai.editDraft({ endpoint: value === CUSTOM_ENDPOINT ? "" : bedrockRuntimeUrl(value) })}
        />
      </Row>
      {region === null && (
        <Row label={t("labels.aiCustomEndpoint")}>
          <TextField
            label={t("labels.aiCustomEndpoint")}
            placeholder={t("placeholders.aiBedrockRuntimeCustom")}
            inputMode="url"
            value={draft.endpoint}
            readOnly={managed("endpoint")}
            onChange={(endpoint) => ai.editDraft({ endpoint })}
          />
        </Row>
      )}
    </>
  );
}

export function AiProviderSection({ ai, t, saving }: { ai: AiTab; t: TFunction<"settings">; saving: boolean }) {
  const { draft } = ai.state;
  const { managed } = ai.facts;
  const disabled = draft.provider === "Disabled";
  const providerChoices = PROVIDERS.map((entry) => ({ value: entry.value, text: t(`options.${entry.label}`) }));
  return (
    <Section title={t("labels.aiGroupProvider")}>
      <ProfileRow ai={ai} t={t} />
      <Row label={t("labels.aiProfileName")}>
        <TextField label={t("labels.aiProfileName")} value={draft.name} onChange={(name) => ai.editDraft({ name })} />
      </Row>
      <Row label={t("labels.aiProvider")} note={managedNote(t, managed("provider"), t("notes.aiVisibility"))}>
        <Select
          label={t("labels.aiProvider")}
          // A "Disabled" provider matches no entry until the user picks one.
          value={disabled ? "" : draft.provider}
          choices={disabled ? [{ value: "", text: "" }, ...providerChoices] : providerChoices}
          disabled={managed("provider")}
          onChange={(provider) => provider !== "" && ai.chooseProvider(provider)}
        />
      </Row>
      {!disabled && (
        <>
          {draft.provider === "Bedrock" && <BedrockRows ai={ai} t={t} />}
          {draft.provider === "ChatGpt" ? (
            <ChatGptAccountBlock ai={ai} t={t} />
          ) : (
            <AiCredentialPanel ai={ai} t={t} saving={saving} />
          )}
          {draft.provider !== "Bedrock" && draft.provider !== "ChatGpt" && (
            <Row
              label={t("labels.aiEndpoint")}
              note={managedNote(
                t,
                managed("endpoint"),
                <>
                  {t("notes.aiEndpoint")}
                  {usesPlainHttp(draft.endpoint) && <Warning>{t("notes.aiInsecureEndpoint")}</Warning>}
                </>,
              )}
            >
              <TextField
                label={t("labels.aiEndpoint")}
                inputMode="url"
                value={draft.endpoint}
                readOnly={managed("endpoint")}
                onChange={(endpoint) => ai.editDraft({ endpoint })}
              />
            </Row>
          )}
          <Row label={t("labels.aiModel")} note={managedNote(t, managed("model"), t("notes.aiModel"))}>
            <TextField
              label={t("labels.aiModel")}
              placeholder={t("placeholders.aiModel")}
              value={draft.model}
              readOnly={managed("model")}
              onChange={(model) => ai.editDraft({ model })}
            />
          </Row>
          {draft.provider !== "AzureOpenAi" && <ModelCatalogue ai={ai} t={t} />}
          <Row note={managedNote(t, managed("commitMessageModel"), t("notes.aiSplitCommitModel"))}>
            <Switch
              label={t("labels.aiSplitCommitModel")}
              checked={draft.splitCommitModel}
              disabled={managed("commitMessageModel")}
              onChange={(splitCommitModel) => ai.editDraft({ splitCommitModel })}
            />
          </Row>
          {draft.splitCommitModel && (
            <Row
              label={t("labels.aiCommitMessageModel")}
              note={managedNote(t, managed("commitMessageModel"), t("notes.aiCommitMessageModel"))}
            >
              <TextField
                label={t("labels.aiCommitMessageModel")}
                placeholder={t("placeholders.aiCommitMessageModel")}
                value={draft.commitMessageModel}
                readOnly={managed("commitMessageModel")}
                onChange={(commitMessageModel) => ai.editDraft({ commitMessageModel })}
              />
            </Row>
          )}
        </>
      )}
    </Section>
  );
}
