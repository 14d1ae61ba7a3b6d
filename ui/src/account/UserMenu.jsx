import { useEffect, useId, useRef, useState } from 'react'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { MembershipBadge } from './MembershipBadge.jsx'

export function UserMenu({ userName, membershipPlan, deviceType, isGuest, onLogout }) {
  const t = useTranslate()
  const [open, setOpen] = useState(false)
  const rootRef = useRef(null)
  const menuId = useId()
  const name = isGuest ? t('app.guest') : userName || t('app.user')

  useEffect(() => {
    if (!open) return undefined
    const onKey = (event) => {
      if (event.key === 'Escape') setOpen(false)
    }
    const onPointer = (event) => {
      if (!rootRef.current?.contains(event.target)) setOpen(false)
    }
    window.addEventListener('keydown', onKey)
    window.addEventListener('mousedown', onPointer)
    return () => {
      window.removeEventListener('keydown', onKey)
      window.removeEventListener('mousedown', onPointer)
    }
  }, [open])

  return (
    <div className="user-menu" ref={rootRef}>
      <button
        type="button"
        className="user-menu__trigger"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={menuId}
        onClick={() => setOpen((value) => !value)}
      >
        <span className="user-menu__name">{name}</span>
        <MembershipBadge plan={membershipPlan} deviceType={deviceType} variant="compact" />
      </button>
      {open ? (
        <div className="user-menu__list" role="menu" id={menuId}>
          <div className="user-menu__plan">
            <MembershipBadge plan={membershipPlan} deviceType={deviceType} />
          </div>
          <button
            type="button"
            role="menuitem"
            className="user-menu__item"
            onClick={() => {
              setOpen(false)
              onLogout?.()
            }}
          >
            {t('wallpaper.logout')}
          </button>
        </div>
      ) : null}
    </div>
  )
}
