import { QRCodeSVG } from 'qrcode.react'
import { useState } from 'react'
import { displayPath, toAssetUrl } from '../api/assetUrl.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { MOBILE_APP_PAGE } from '../main/webHost.js'
import { FolderMeta } from './FolderPath.jsx'
import { groupDisplayName, isLocalGroup } from './groupDisplayName.js'

const LOADING_PHASES = new Set(['groups', 'photos', 'thumbnails'])

// The cover's file where the page can load it: a data: address costs its text
// and its decoded picture both.
function cover(group) {
  if (group.localCoverPath) return toAssetUrl(group.localCoverPath)
  return group.localCoverDataUrl || null
}

export function GroupsPanel({
  groups,
  settings,
  deviceType,
  onChange,
  onPickLocalFolder,
  onRemoveLocalGroup,
  onRefreshLocalGroup,
  isLocalActionPending,
  syncProgress,
}) {
  const t = useTranslate()
  const pcOnly = deviceType === 2
  const [tab, setTab] = useState(pcOnly ? 'pc' : 'all')
  const list = Array.isArray(groups) ? groups : []
  const local = list.filter(isLocalGroup)
  const mobile = list.filter((group) => !isLocalGroup(group))
  const tabs = pcOnly
    ? [['pc', t('groups.tabPc', { count: local.length }), local]]
    : [
        ['all', t('groups.tabAll', { count: list.length }), list],
        ['mobile', t('groups.tabMobile', { count: mobile.length }), mobile],
        ['pc', t('groups.tabPc', { count: local.length }), local],
      ]
  const current = tabs.find(([key]) => key === tab) ?? tabs[0]
  const shown = current[2]
  const selected = new Set(settings?.enabledGroupIds ?? [])
  const loading = syncProgress != null && LOADING_PHASES.has(syncProgress.phase)
  const emptyKey = { all: 'groups.emptyAll', mobile: 'groups.emptyMobile', pc: 'groups.emptyPc' }[current[0]]

  return (
    <section className="panel groups-panel">
      <div className="section-title">
        <h2>{t('groups.title')}</h2>
        <span className="section-note">{t('groups.selectedCount', { count: selected.size })}</span>
      </div>
      <div className="groups-panel__head">
        <div className="groups-tabs" role="tablist">
          {tabs.map(([key, label]) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={key === current[0]}
              className={`groups-tab${key === current[0] ? ' active' : ''}`}
              onClick={() => setTab(key)}
            >
              {label}
            </button>
          ))}
        </div>
        {pcOnly ? null : (
          <figure className="groups-qr">
            <QRCodeSVG value={MOBILE_APP_PAGE} size={72} title={t('groups.downloadQr')} />
            <figcaption>{t('groups.downloadQr')}</figcaption>
          </figure>
        )}
      </div>
      {current[0] === 'pc' ? (
        <div className="groups-add">
          <button
            type="button"
            className="btn coral"
            disabled={isLocalActionPending}
            onClick={() => onPickLocalFolder?.()}
          >
            {isLocalActionPending ? t('groups.processing') : t('groups.findImages')}
          </button>
          <small className="secondary-text">{t('groups.folderPickDesc')}</small>
        </div>
      ) : null}
      {loading ? (
        <div className="groups-loading" role="status">
          <strong>{t('groups.syncingPhotos')}</strong>
          <small>{t('groups.syncingPhotosSub')}</small>
        </div>
      ) : shown.length === 0 ? (
        <p className="groups-empty secondary-text">{t(emptyKey)}</p>
      ) : (
        <ul className="groups-list">
          {shown.map((group) => {
            const name = groupDisplayName(group, t)
            const chosen = selected.has(group.groupId)
            const picture = cover(group)
            const count = group.photoCount ?? 0
            return (
              <li key={group.groupId} className={`group-card${chosen ? ' selected' : ''}`}>
                <button
                  type="button"
                  className="group-card__select"
                  aria-pressed={chosen}
                  aria-label={t('groups.selectAria', { name })}
                  onClick={() => onChange?.({ ...settings, enabledGroupIds: [group.groupId] })}
                >
                  {picture ? (
                    <img className="group-card__cover" src={picture} alt="" />
                  ) : (
                    <span className="group-card__cover placeholder" aria-hidden="true">
                      {group.emoji || '📁'}
                    </span>
                  )}
                  <span className="group-card__text">
                    <span className="group-card__name">
                      {group.emoji ? `${group.emoji} ` : ''}
                      {name}
                    </span>
                    <span className="group-card__badge">
                      {isLocalGroup(group) ? t('groups.badgePc') : t('groups.badgeMobile')}
                    </span>
                    <small className="group-card__meta">
                      {isLocalGroup(group)
                        ? <FolderMeta t={t} count={count} path={displayPath(group.localFolderPath) ?? ''} />
                        : t('groups.metaRemote', {
                            count,
                            members: group.memberCount ?? 0,
                            ownership: group.isOwner ? t('groups.owned') : t('groups.shared'),
                          })}
                    </small>
                  </span>
                </button>
                {isLocalGroup(group) ? (
                  <span className="group-card__actions">
                    <button
                      type="button"
                      className="btn ghost"
                      disabled={isLocalActionPending}
                      onClick={() => onRefreshLocalGroup?.(group.groupId)}
                    >
                      {t('groups.rescan')}
                    </button>
                    <button
                      type="button"
                      className="btn ghost"
                      disabled={isLocalActionPending}
                      onClick={() => onRemoveLocalGroup?.(group.groupId)}
                    >
                      {t('groups.deleteGroup')}
                    </button>
                  </span>
                ) : null}
              </li>
            )
          })}
        </ul>
      )}
    </section>
  )
}
