import { TERMS_VERSION } from '../terms/termsTexts.js'

// Which of the four views the main window shows; the first match wins.
export function currentView({ loading, payload, authOverride }) {
  if (loading) return 'loading'
  if (!payload?.signedIn || authOverride === 'login') return 'account'
  if (payload.settings?.termsAcceptedVersion !== TERMS_VERSION) return 'terms'
  return 'dashboard'
}

// The ids of the groups in `next` that `previous` did not have, in next's order.
export function newGroupIds(previous, next) {
  const known = new Set((previous?.groups ?? []).map((group) => group.groupId))
  return (next?.groups ?? []).map((group) => group.groupId).filter((id) => !known.has(id))
}
