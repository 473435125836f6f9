/*
 * Wraps string literals in a small value type and names one constant for each failure code. A
 * raising site passes a constant to ai_error or fail, the AiError carries it by value, and the
 * JSON writer puts its text under "code", so changing a text changes what the pages receive. The
 * array at the end repeats the constants by hand, in the order of their declarations; a new code
 * therefore needs two entries, the constant and its line there.
 */
#pragma once
// The codes of AI failures: a fixed vocabulary of camelCase texts by which the pages choose their
// message. A code is a named constant; no raising site spells or formats one.

#include <array>
#include <string_view>

namespace pelmor::ai {

// Holds nothing but a view, so copying a code is cheap and allocates nothing. Declaring a
// constructor leaves the class without a default one, which is why an AiError cannot be built
// without naming its code.
class AiErrorCode {
 public:
  // Being consteval, this runs at compile time only: a text put together at run time does not
  // compile as a code. It also ties the view to characters of static storage, such as a literal,
  // since a constant result may not point at a local or a temporary. The explicit keyword stops a
  // bare string from turning into a code unnoticed where one is expected.
  consteval explicit AiErrorCode(const char* text) : text_(text) {}
  // The view stays valid for the whole run, because the characters are a literal's; it may be kept
  // without copying. Its size leaves out the terminating zero, which is what size_hint adds up.
  constexpr std::string_view text() const { return text_; }
  // Compares the characters and not their addresses, so two constants with the same text would be
  // the same code. Each text must therefore stay unique across all the groups below.
  friend constexpr bool operator==(AiErrorCode a, AiErrorCode b) { return a.text_ == b.text_; }

 private:
  // Not owned: the constructor is what guarantees that the characters outlive the view.
  std::string_view text_;
};

namespace error_code {

// Transport and provider replies.
inline constexpr AiErrorCode network{"network"};
// A name this plain relies on its namespace; raising sites write error_code:: in front, since a
// bare name could be hidden by a local variable.
inline constexpr AiErrorCode timeout{"timeout"};
inline constexpr AiErrorCode unsafe_redirect{"unsafeRedirect"};
// Built through ai_error or fail, this code carries no sizes. The size and limit fields are filled
// by context_too_large(), which sets the separate code contextTooLarge.
inline constexpr AiErrorCode response_too_large{"responseTooLarge"};
inline constexpr AiErrorCode authentication{"authentication"};
inline constexpr AiErrorCode provider_unavailable{"providerUnavailable"};
inline constexpr AiErrorCode request_rejected{"requestRejected"};
inline constexpr AiErrorCode invalid_response{"invalidResponse"};
inline constexpr AiErrorCode reasoning_unsupported{"reasoningUnsupported"};
inline constexpr AiErrorCode operation_budget_exceeded{"operationBudgetExceeded"};
inline constexpr AiErrorCode operation_cancelled{"operationCancelled"};
inline constexpr AiErrorCode not_configured{"notConfigured"};

// Configuration, endpoint and credentials.
inline constexpr AiErrorCode invalid_environment{"invalidEnvironment"};
inline constexpr AiErrorCode endpoint_invalid{"endpointInvalid"};
inline constexpr AiErrorCode endpoint_scheme_invalid{"endpointSchemeInvalid"};
inline constexpr AiErrorCode endpoint_credentials_forbidden{"endpointCredentialsForbidden"};
// The last test of validate_endpoint, so an address that gets this code has passed all the others:
// it parsed, has a host and carries no credentials, query or fragment. Only the use of plain http
// to another machine is left to object to.
inline constexpr AiErrorCode insecure_remote_endpoint{"insecureRemoteEndpoint"};
inline constexpr AiErrorCode model_required{"modelRequired"};
inline constexpr AiErrorCode deployment_required{"deploymentRequired"};
inline constexpr AiErrorCode api_key_invalid{"apiKeyInvalid"};
inline constexpr AiErrorCode auth_header_invalid{"authHeaderInvalid"};
inline constexpr AiErrorCode credential_store_unavailable{"credentialStoreUnavailable"};
// One code for the whole fixed route: a single extra header, another request path or an API key
// from the environment is enough to raise it. validate_chatgpt_route adds no detail, so the error
// does not say which setting differed.
inline constexpr AiErrorCode chat_gpt_configuration_invalid{"chatGptConfigurationInvalid"};

// The ChatGPT account route.
inline constexpr AiErrorCode chat_gpt_sign_in_required{"chatGptSignInRequired"};
inline constexpr AiErrorCode chat_gpt_model_unavailable{"chatGptModelUnavailable"};
inline constexpr AiErrorCode chat_gpt_not_eligible{"chatGptNotEligible"};
inline constexpr AiErrorCode chat_gpt_unsupported_capability{"chatGptUnsupportedCapability"};
inline constexpr AiErrorCode chat_gpt_usage_limit{"chatGptUsageLimit"};
inline constexpr AiErrorCode chat_gpt_unavailable{"chatGptUnavailable"};
inline constexpr AiErrorCode chat_gpt_storage_failed{"chatGptStorageFailed"};
inline constexpr AiErrorCode chat_gpt_plan_disabled{"chatGptPlanDisabled"};
inline constexpr AiErrorCode chat_gpt_identity_invalid{"chatGptIdentityInvalid"};
inline constexpr AiErrorCode chat_gpt_invalid_callback{"chatGptInvalidCallback"};
// The text writes OAuth with a capital A, while the constant has oauth. Converting the name to
// camelCase by rule would give chatGptOauthTimedOut, which is a different code, so the text has to
// be copied from here.
inline constexpr AiErrorCode chat_gpt_oauth_timed_out{"chatGptOAuthTimedOut"};
inline constexpr AiErrorCode chat_gpt_oauth_failed{"chatGptOAuthFailed"};
inline constexpr AiErrorCode chat_gpt_oauth_denied{"chatGptOAuthDenied"};

// OpenRouter sign-in.
inline constexpr AiErrorCode open_router_oauth_denied{"openRouterOAuthDenied"};
// Sign-in failures have separate codes for OpenRouter and ChatGPT, told apart by the prefix. A
// test for the ChatGPT callback code does not match this one; code that treats both routes alike
// must name both.
inline constexpr AiErrorCode open_router_oauth_invalid_callback{"openRouterOAuthInvalidCallback"};
inline constexpr AiErrorCode open_router_oauth_timed_out{"openRouterOAuthTimedOut"};
inline constexpr AiErrorCode open_router_oauth_unavailable{"openRouterOAuthUnavailable"};
inline constexpr AiErrorCode open_router_oauth_failed{"openRouterOAuthFailed"};
inline constexpr AiErrorCode open_router_oauth_in_progress{"openRouterOAuthInProgress"};
inline constexpr AiErrorCode open_router_oauth_official_endpoint_required{"openRouterOAuthOfficialEndpointRequired"};
inline constexpr AiErrorCode open_router_oauth_provider_required{"openRouterOAuthProviderRequired"};

// Operations and model discovery.
inline constexpr AiErrorCode invalid_operation_id{"invalidOperationId"};
// Not the same code as operation_in_progress in the next group: the texts differ, so a test for
// one misses the other.
inline constexpr AiErrorCode operation_already_active{"operationAlreadyActive"};
inline constexpr AiErrorCode operation_not_found{"operationNotFound"};
inline constexpr AiErrorCode operation_unavailable{"operationUnavailable"};
inline constexpr AiErrorCode model_discovery_unavailable{"modelDiscoveryUnavailable"};
inline constexpr AiErrorCode model_catalogue_too_large{"modelCatalogueTooLarge"};

// Commit messages, writing tasks and conflict resolution.
inline constexpr AiErrorCode context_too_large{"contextTooLarge"};
inline constexpr AiErrorCode no_staged_changes{"noStagedChanges"};
inline constexpr AiErrorCode no_eligible_changes{"noEligibleChanges"};
// Codes match on the whole text: noChanges does not cover noStagedChanges or noEligibleChanges,
// and each needs its own test.
inline constexpr AiErrorCode no_changes{"noChanges"};
inline constexpr AiErrorCode base_reference_required{"baseReferenceRequired"};
inline constexpr AiErrorCode base_reference_invalid{"baseReferenceInvalid"};
inline constexpr AiErrorCode operation_in_progress{"operationInProgress"};
inline constexpr AiErrorCode git_failed{"gitFailed"};
inline constexpr AiErrorCode git_unavailable{"gitUnavailable"};
inline constexpr AiErrorCode invalid_commit_control{"invalidCommitControl"};
inline constexpr AiErrorCode invalid_candidate_count{"invalidCandidateCount"};
inline constexpr AiErrorCode staged_changes_changed{"stagedChangesChanged"};
inline constexpr AiErrorCode repository_changed{"repositoryChanged"};
inline constexpr AiErrorCode output_truncated{"outputTruncated"};
inline constexpr AiErrorCode prompt_file_unavailable{"promptFileUnavailable"};
inline constexpr AiErrorCode prompt_file_too_large{"promptFileTooLarge"};
inline constexpr AiErrorCode invalid_repository{"invalidRepository"};
inline constexpr AiErrorCode invalid_path{"invalidPath"};
inline constexpr AiErrorCode sensitive_path{"sensitivePath"};
inline constexpr AiErrorCode unsupported_file{"unsupportedFile"};
inline constexpr AiErrorCode file_unavailable{"fileUnavailable"};
inline constexpr AiErrorCode file_changed{"fileChanged"};
inline constexpr AiErrorCode file_write_failed{"fileWriteFailed"};
inline constexpr AiErrorCode index_changed{"indexChanged"};
inline constexpr AiErrorCode no_unmerged_index{"noUnmergedIndex"};
inline constexpr AiErrorCode no_conflict_markers{"noConflictMarkers"};
inline constexpr AiErrorCode malformed_conflict{"malformedConflict"};
inline constexpr AiErrorCode malformed_structured_output{"malformedStructuredOutput"};
inline constexpr AiErrorCode missing_conflict_regions{"missingConflictRegions"};
inline constexpr AiErrorCode duplicate_conflict_region{"duplicateConflictRegion"};
inline constexpr AiErrorCode unknown_conflict_region{"unknownConflictRegion"};
inline constexpr AiErrorCode unresolved_conflict_markers{"unresolvedConflictMarkers"};
// Differs from unknown_conflict_region above only in the order of the words, yet it is a code of
// its own with its own text. Swapping the two compiles without complaint and sends the pages the
// other code.
inline constexpr AiErrorCode conflict_region_unknown{"conflictRegionUnknown"};
inline constexpr AiErrorCode no_conflict_regions_selected{"noConflictRegionsSelected"};
inline constexpr AiErrorCode conflict_session_unavailable{"conflictSessionUnavailable"};
inline constexpr AiErrorCode conflict_proposal_expired{"conflictProposalExpired"};
inline constexpr AiErrorCode conflict_stage_failed{"conflictStageFailed"};
inline constexpr AiErrorCode conflict_undo_failed{"conflictUndoFailed"};
inline constexpr AiErrorCode conflict_regeneration_in_progress{"conflictRegenerationInProgress"};
inline constexpr AiErrorCode configuration_write_failed{"configurationWriteFailed"};

// AI settings and key commands.
inline constexpr AiErrorCode api_key_required{"apiKeyRequired"};
inline constexpr AiErrorCode consent_required{"consentRequired"};
// validate_endpoint does not give this code; what it refuses comes back as one of its four:
// endpointInvalid, endpointSchemeInvalid, endpointCredentialsForbidden or insecureRemoteEndpoint.
inline constexpr AiErrorCode endpoint_required{"endpointRequired"};
inline constexpr AiErrorCode environment_managed{"environmentManaged"};
inline constexpr AiErrorCode invalid_exclusion{"invalidExclusion"};
inline constexpr AiErrorCode invalid_repository_policy{"invalidRepositoryPolicy"};
inline constexpr AiErrorCode profile_not_found{"profileNotFound"};
// A constant added here or in an earlier group also needs its line in the array below. Nothing
// ties the two together, so a forgotten line still compiles and the code is merely absent for
// whoever walks the array. The array's element type and length are deduced from its list, so there
// is no count to update.
inline constexpr AiErrorCode route_invalid{"routeInvalid"};

// Every code above, for what must know them all.
inline constexpr std::array all = {
    network,
    timeout,
    unsafe_redirect,
    response_too_large,
    authentication,
    provider_unavailable,
    request_rejected,
    invalid_response,
    reasoning_unsupported,
    operation_budget_exceeded,
    operation_cancelled,
    not_configured,
    invalid_environment,
    endpoint_invalid,
    endpoint_scheme_invalid,
    endpoint_credentials_forbidden,
    insecure_remote_endpoint,
    model_required,
    deployment_required,
    api_key_invalid,
    auth_header_invalid,
    credential_store_unavailable,
    chat_gpt_configuration_invalid,
    chat_gpt_sign_in_required,
    chat_gpt_model_unavailable,
    chat_gpt_not_eligible,
    chat_gpt_unsupported_capability,
    chat_gpt_usage_limit,
    chat_gpt_unavailable,
    chat_gpt_storage_failed,
    chat_gpt_plan_disabled,
    chat_gpt_identity_invalid,
    chat_gpt_invalid_callback,
    chat_gpt_oauth_timed_out,
    chat_gpt_oauth_failed,
    chat_gpt_oauth_denied,
    open_router_oauth_denied,
    open_router_oauth_invalid_callback,
    open_router_oauth_timed_out,
    open_router_oauth_unavailable,
    open_router_oauth_failed,
    open_router_oauth_in_progress,
    open_router_oauth_official_endpoint_required,
    open_router_oauth_provider_required,
    invalid_operation_id,
    operation_already_active,
    operation_not_found,
    operation_unavailable,
    model_discovery_unavailable,
    model_catalogue_too_large,
    context_too_large,
    no_staged_changes,
    no_eligible_changes,
    no_changes,
    base_reference_required,
    base_reference_invalid,
    operation_in_progress,
    git_failed,
    git_unavailable,
    invalid_commit_control,
    invalid_candidate_count,
    staged_changes_changed,
    repository_changed,
    output_truncated,
    prompt_file_unavailable,
    prompt_file_too_large,
    invalid_repository,
    invalid_path,
    sensitive_path,
    unsupported_file,
    file_unavailable,
    file_changed,
    file_write_failed,
    index_changed,
    no_unmerged_index,
    no_conflict_markers,
    malformed_conflict,
    malformed_structured_output,
    missing_conflict_regions,
    duplicate_conflict_region,
    unknown_conflict_region,
    unresolved_conflict_markers,
    conflict_region_unknown,
    no_conflict_regions_selected,
    conflict_session_unavailable,
    conflict_proposal_expired,
    conflict_stage_failed,
    conflict_undo_failed,
    conflict_regeneration_in_progress,
    configuration_write_failed,
    api_key_required,
    consent_required,
    endpoint_required,
    environment_managed,
    invalid_exclusion,
    invalid_repository_policy,
    profile_not_found,
    route_invalid,
};

}  // namespace error_code
}  // namespace pelmor::ai
