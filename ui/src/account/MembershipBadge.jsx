import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { selectionLimit } from './selectionLimit.js'

export function MembershipBadge({ plan, deviceType, variant = 'full' }) {
  const t = useTranslate()
  const paid = plan === 'paid'
  let text
  if (variant === 'compact') text = paid ? t('membership.planPaid') : t('membership.planFree')
  else if (paid) text = t('membership.badgePaid')
  else text = t('membership.badgeFreeLimit', { limit: selectionLimit(plan, deviceType) })
  return <span className={`membership-badge membership-badge--${paid ? 'paid' : 'free'}`}>{text}</span>
}
