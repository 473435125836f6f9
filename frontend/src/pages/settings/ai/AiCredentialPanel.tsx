// The credential of every provider but ChatGPT: the OpenRouter sign-in, the key or AWS key fields,
// and the buttons that store or clear it. A stored key never comes back: the page only knows that
// one is stored.
import type { TFunction } from "i18next";
import { Button, Row } from "../controls";
import { SecretField } from "./ai-controls";
import type { AiTab } from "./use-ai-tab";

export function AiCredentialPanel({ ai, t, saving }: { ai: AiTab; t: TFunction<"settings">; saving: boolean }) {
  const { draft, typed, openRouterConnecting } = ai.state;
  const facts = ai.facts;
  const sigV4 = draft.provider === "Bedrock" && draft.authMode === "AwsSigV4";
  const label = draft.provider === "OpenRouter" || sigV4 ? t("labels.aiAuthentication") : t("labels.aiApiKey");
  const managed = facts.credentialManaged;
  const type = (field: keyof typeof typed) => (value: string) =>
    ai.edit({ typed: { ...ai.state.typed, [field]: value } });

  let note = t("notes.aiKeyMissing");
  if (managed) note = t("notes.aiKeyEnvironmentManaged");
  else if (facts.localKeyless) note = t("notes.aiKeyOptional");
  else if (facts.keyStored) note = t("notes.aiKeyConfigured");

  return (
    <Row label={label}>
      {draft.provider === "OpenRouter" && !managed && (
        <>
          <Button disabled={openRouterConnecting || saving} onClick={() => void ai.connectOpenRouter()}>
            {openRouterConnecting
              ? t("actions.connectingOpenRouter")
              : facts.keyStored
                ? t("actions.reconnectOpenRouter")
                : t("actions.connectOpenRouter")}
          </Button>
          <div className="settings-window__note">{t("notes.aiOpenRouterOAuth")}</div>
          <div className="settings-window__divider">{t("labels.aiOrApiKey")}</div>
        </>
      )}
      {sigV4 ? (
        <>
          <SecretField
            label={t("labels.aiBedrockAccessKeyId")}
            value={typed.accessKeyId}
            readOnly={managed}
            onChange={type("accessKeyId")}
          />
          <SecretField
            label={t("labels.aiBedrockSecretAccessKey")}
            value={typed.secretAccessKey}
            readOnly={managed}
            onChange={type("secretAccessKey")}
          />
          <SecretField
            label={t("labels.aiBedrockSessionToken")}
            value={typed.sessionToken}
            readOnly={managed}
            onChange={type("sessionToken")}
          />
        </>
      ) : (
        <SecretField
          label={t("labels.aiApiKey")}
          value={typed.apiKey}
          placeholder={facts.keyStored ? t("placeholders.aiKeyConfigured") : t("placeholders.aiKeyRequired")}
          readOnly={managed}
          onChange={type("apiKey")}
        />
      )}
      <Button disabled={facts.credential === "" || managed} onClick={() => void ai.storeKey()}>
        {facts.keyStored ? t("actions.replaceAiKey") : t("actions.storeAiKey")}
      </Button>
      <div className="settings-window__note">{note}</div>
      {facts.keyStored && !managed && <Button onClick={() => void ai.clearKey()}>{t("actions.clearAiKey")}</Button>}
    </Row>
  );
}
