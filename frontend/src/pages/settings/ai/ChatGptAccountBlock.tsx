// The ChatGPT account of a ChatGPT profile, in place of the credential panel: its state, the sign-in
// and sign-out buttons and, while a sign-in waits for the browser, its cancel button.
import type { TFunction } from "i18next";
import { ManageUsageButton, usageDestination } from "../../../shared/ai";
import { Button, Row } from "../controls";
import { aiSettingsErrorText } from "./ai-error-text";
import type { AiTab } from "./use-ai-tab";

export function ChatGptAccountBlock({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const { view, chatGptOperation } = ai.state;
  const account = ai.facts.describes ? (view?.chatGptAccount ?? null) : null;
  const error = ai.facts.describes ? (view?.chatGptError ?? null) : null;
  const busy = chatGptOperation !== "";
  const signingIn = chatGptOperation.startsWith("chatgpt-");

  let state = t("notes.aiChatGptSignIn");
  if (account?.signedIn) state = account.planEnabled ? t("notes.aiChatGptConnected") : t("notes.aiChatGptPlanDisabled");
  else if (account) state = t("notes.aiChatGptSignedOut");

  return (
    <Row label={t("labels.aiChatGptAccount")}>
      {account && <div className="settings-window__account-label">{account.label}</div>}
      <div className="settings-window__note">{state}</div>
      <div className="settings-window__note">{t("notes.aiChatGptProfile")}</div>
      {error && (
        <div className="settings-window__warning" role="alert">
          {aiSettingsErrorText(t, error)}
        </div>
      )}
      {signingIn && <div className="settings-window__note">{t("notes.aiChatGptConnecting")}</div>}
      <div className="settings-window__buttons-row">
        {account?.signedIn ? (
          <>
            {account.planEnabled ? (
              <Button disabled={busy} onClick={() => void ai.signInChatGpt(false)}>
                {t("actions.aiChatGptReconnect")}
              </Button>
            ) : (
              <Button disabled={busy} onClick={() => void ai.signInChatGpt(true)}>
                {t("actions.aiChatGptEnable")}
              </Button>
            )}
            <Button disabled={busy} onClick={() => void ai.disconnectChatGpt()}>
              {t("actions.aiChatGptDisconnect")}
            </Button>
          </>
        ) : (
          // The provider's logo is not shipped with the program; the button names the sign-in alone.
          <button
            type="button"
            className="settings-window__button settings-window__chatgpt-button"
            data-oai-siwc-button=""
            disabled={busy}
            onClick={() => void ai.signInChatGpt(false)}
          >
            {t("actions.aiChatGptContinue")}
          </button>
        )}
        {signingIn && <Button onClick={() => void ai.cancelChatGpt()}>{t("actions.aiChatGptCancel")}</Button>}
      </div>
      <ManageUsageButton destination={usageDestination("ChatGpt")} accountId={account?.id ?? null} />
    </Row>
  );
}
