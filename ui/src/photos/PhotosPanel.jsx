import { memo, useCallback, useEffect, useEffectEvent, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { selectionLimit } from '../account/selectionLimit.js'
import { errorText } from '../api/bridge.js'
import { logIgnored } from '../api/ignored.js'
import { useNativeEvent } from '../api/useNativeEvent.js'
import {
  clearWallpaperState,
  loadAllSelectedPhotos,
  loadRecentPhotos,
  saveGroupSelectedPhotos,
} from '../api/commands.js'
import { openImageViewer } from '../api/viewer.js'
import { ConfirmDialog } from '../components/ConfirmDialog.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { TileGrid } from './TileGrid.jsx'
import { tilePictureAddress } from './tilePicture.js'

export const PAGE_SIZE = 50

function thumbnailOf(photo, ready) {
  const path = ready[photo.photoId] ?? photo.localThumbnailPath
  if (path) return tilePictureAddress(path)
  return photo.localThumbnailDataUrl || null
}

const viewerPath = (photo) => photo.localOriginalPath || photo.localThumbnailPath || null

// The lists handed over with the page that stand for what this panel shows
// first: the recent photos only when handed for its groups.
function startingLists(handed, groupKey) {
  const recent = handed?.recent && JSON.stringify(handed.recent.selectedGroupIds) === groupKey ? handed.recent.page : null
  return { recent, selected: handed?.selected ?? null }
}

// Photo ids per group in selection order, for one save per group.
export function selectionByGroup(photos) {
  const groups = new Map()
  for (const photo of photos) {
    if (!groups.has(photo.groupId)) groups.set(photo.groupId, [])
    groups.get(photo.groupId).push(photo.photoId)
  }
  return groups
}

// A tile scrolled out of view leaves its element to the garbage collector,
// which an idle page seldom runs; until then the element would keep its
// decoded picture. Let go of the picture itself once the tile has left the
// page (a ref let go of while the element stays, as the development build's
// checks do, keeps it).
function letPictureGo(img) {
  return () =>
    queueMicrotask(() => {
      if (!img.isConnected) img.removeAttribute('src')
    })
}

// One tile; it draws again only when its own photo, picture or check changes,
// so that a change elsewhere on the dashboard leaves a long selection alone.
// `actions` is one object for the panel's life, whose calls reach the panel's
// latest handlers. Only the tiles on screen are drawn: each tells its place in
// the whole list, and its picture loads at once (a lazy one waited for the
// page's first layout, and came a frame later).
const Tile = memo(function Tile({ photo, picture, checked, pane, actions, index, count, t }) {
  const caption = photo.caption || t('photos.noCaption')
  const available = pane === 'available'
  return (
    <li className={`photo-tile${checked ? ' selected' : ''}`} data-index={index} aria-posinset={index + 1} aria-setsize={count}>
      <div
        className="photo-tile__frame"
        draggable={available ? 'true' : undefined}
        onDragStart={available ? (event) => actions.dragStart(photo, event) : undefined}
        onDoubleClick={() => actions.open(photo, pane)}
      >
        {picture ? (
          <img className="photo-thumb" src={picture} alt={caption} draggable="false" decoding="async" ref={letPictureGo} />
        ) : (
          <div className="photo-thumb skeleton" aria-label={t('photos.photo')} />
        )}
      </div>
      <label className="photo-tile__check">
        <input type="checkbox" checked={checked} onChange={() => actions.check(pane, photo.photoId)} aria-label={`${t('photos.check')}: ${caption}`} />
      </label>
      <button type="button" className="photo-print-btn" title={t('photos.printBtnTitle')} aria-label={t('photos.printBtnTitle')} onClick={() => actions.print(photo)}>
        🖨
      </button>
      {available ? null : (
        <button type="button" className="photo-tile__remove" aria-label={t('photos.removeTarget')} onClick={() => actions.remove(photo)}>
          ×
        </button>
      )}
    </li>
  )
})

export function PhotosPanel({
  selectedGroupIds,
  title,
  membershipPlan,
  deviceType,
  onSelectedPhotosChange,
  onPrintClick,
  onLimitExceeded,
  selectionRefreshSignal,
  handedLists,
  onHandedListsTaken,
  onSetWallpaper,
  onOpenSettings,
  onHowToUse,
  isBusy,
}) {
  const t = useTranslate()
  const groupKey = JSON.stringify(selectedGroupIds ?? [])
  // Lists handed over with the page are drawn at once; the first answers are
  // still asked for, and one that says the same draws nothing again.
  const [handed] = useState(() => startingLists(handedLists, groupKey))
  const handedText = useRef({
    recent: handed.recent ? { key: `1 ${groupKey}`, text: JSON.stringify(handed.recent) } : null,
    selected: handed.selected ? JSON.stringify(handed.selected) : null,
  })
  const [page, setPage] = useState(1)
  const [available, setAvailable] = useState(() => ({
    photos: handed.recent?.photos ?? [],
    totalCount: handed.recent?.totalCount ?? 0,
  }))
  const [loadingPage, setLoadingPage] = useState(handed.recent === null)
  const [selected, setSelected] = useState(handed.selected ?? [])
  const [saved, setSaved] = useState(handed.selected ?? [])
  const [loadingSelected, setLoadingSelected] = useState(handed.selected === null)
  const [checkedLeft, setCheckedLeft] = useState(() => new Set())
  const [checkedRight, setCheckedRight] = useState(() => new Set())
  const [ready, setReady] = useState({})
  const [saving, setSaving] = useState(false)
  const [problem, setProblem] = useState(null)
  const [confirmation, setConfirmation] = useState(null)
  const limit = selectionLimit(membershipPlan, deviceType)
  const report = useEffectEvent((photos) => onSelectedPhotosChange?.(photos))
  // Taken once: a panel made later (after a sign-out) asks as a fresh one does.
  const takeHanded = useEffectEvent(() => {
    if (handedLists) onHandedListsTaken?.()
  })
  useEffect(() => takeHanded(), [])

  useEffect(() => {
    setPage(1)
  }, [groupKey])

  useEffect(() => {
    let live = true
    const first = handedText.current.recent
    const unchanged = first?.key === `${page} ${groupKey}` ? first.text : null
    if (unchanged === null) setLoadingPage(true)
    loadRecentPhotos(page, PAGE_SIZE, JSON.parse(groupKey))
      .then(
        (reply) => {
          if (!live) return
          handedText.current.recent = null
          if (JSON.stringify(reply) === unchanged) return
          setAvailable({ photos: reply?.photos ?? [], totalCount: reply?.totalCount ?? 0 })
        },
        (failure) => live && setProblem(errorText(t, failure)),
      )
      .finally(() => live && setLoadingPage(false))
    return () => {
      live = false
    }
  }, [page, groupKey, t])

  const loadSelected = useCallback(() => {
    let live = true
    const unchanged = handedText.current.selected
    if (unchanged === null) setLoadingSelected(true)
    loadAllSelectedPhotos()
      .then(
        (list) => {
          if (!live) return
          handedText.current.selected = null
          if (JSON.stringify(list) === unchanged) return
          const photos = Array.isArray(list) ? list : []
          setSelected(photos)
          setSaved(photos)
        },
        (failure) => live && setProblem(errorText(t, failure)),
      )
      .finally(() => live && setLoadingSelected(false))
    return () => {
      live = false
    }
  }, [t])

  useEffect(() => loadSelected(), [loadSelected])
  useEffect(() => {
    if (selectionRefreshSignal) return loadSelected()
    return undefined
  }, [selectionRefreshSignal, loadSelected])

  useEffect(() => {
    report(selected)
  }, [selected])

  useNativeEvent('thumbnail-ready', (event) => {
    if (event?.photoId && event.thumbnailPath) {
      setReady((current) => ({ ...current, [event.photoId]: event.thumbnailPath }))
    }
  })

  const selectedIds = useMemo(() => new Set(selected.map((photo) => photo.photoId)), [selected])

  const add = (photos) => {
    const fresh = photos.filter((photo) => !selectedIds.has(photo.photoId))
    if (fresh.length === 0) return
    if (selected.length + fresh.length > limit) {
      onLimitExceeded?.(limit)
      return
    }
    setSelected([...selected, ...fresh])
    setCheckedLeft(new Set())
  }

  const save = async (next) => {
    setSaving(true)
    setProblem(null)
    try {
      const before = selectionByGroup(saved)
      const after = selectionByGroup(next)
      const keep = new Set(next.map((photo) => photo.photoId))
      for (const groupId of new Set([...before.keys(), ...after.keys()])) {
        const ids = after.get(groupId) ?? []
        const shrinks = ids.length < (before.get(groupId)?.length ?? 0)
        await saveGroupSelectedPhotos(groupId, ids, shrinks)
      }
      const removed = saved.map((photo) => photo.photoId).filter((id) => !keep.has(id))
      if (removed.length > 0) await clearWallpaperState(removed)
      setSaved(next)
    } catch (failure) {
      setProblem(errorText(t, failure))
    } finally {
      setSaving(false)
    }
  }

  const ask = (titleKey, messageKey, params, action) =>
    setConfirmation({ title: t(titleKey), message: t(messageKey, params), action })

  const open = (photo, list) => {
    const path = viewerPath(photo)
    if (!path) return
    openImageViewer(path, list.map(viewerPath).filter(Boolean)).catch((failure) => setProblem(errorText(t, failure)))
  }

  const toggle = (setter, id) =>
    setter((current) => {
      const next = new Set(current)
      if (next.has(id)) next.delete(id)
      else next.add(id)
      return next
    })

  const latest = useRef(null)
  useLayoutEffect(() => {
    latest.current = {
      check: (pane, id) => toggle(pane === 'available' ? setCheckedLeft : setCheckedRight, id),
      dragStart: (photo, event) => {
        const ids = checkedLeft.has(photo.photoId) ? [...checkedLeft] : [photo.photoId]
        event.dataTransfer?.setData('text/plain', JSON.stringify(ids))
      },
      open: (photo, pane) => open(photo, pane === 'available' ? available.photos : selected),
      print: (photo) => onPrintClick?.(photo),
      remove: (photo) => setSelected(selected.filter((item) => item.photoId !== photo.photoId)),
    }
  })
  const actions = useMemo(
    () => ({
      check: (...args) => latest.current.check(...args),
      dragStart: (...args) => latest.current.dragStart(...args),
      open: (...args) => latest.current.open(...args),
      print: (...args) => latest.current.print(...args),
      remove: (...args) => latest.current.remove(...args),
    }),
    [],
  )
  const drop = (event) => {
    event.preventDefault()
    let ids
    try {
      ids = JSON.parse(event.dataTransfer?.getData('text/plain') || '[]')
    } catch (failure) {
      // Something other than our own tiles was dropped.
      logIgnored('reading what was dropped', failure)
      return
    }
    const wanted = new Set(Array.isArray(ids) ? ids : [])
    add(available.photos.filter((photo) => wanted.has(photo.photoId)))
  }

  const totalPages = Math.max(1, Math.ceil(available.totalCount / PAGE_SIZE))
  const start = (page - 1) * PAGE_SIZE + 1
  const end = Math.min(page * PAGE_SIZE, available.totalCount)
  const leftChosen = available.photos.filter((photo) => checkedLeft.has(photo.photoId))

  return (
    <section className="panel photos-panel">
      <div className="section-title photos-panel__title">
        <h2>{title}</h2>
        <span className="photos-panel__actions">
          <button type="button" className="btn coral" disabled={isBusy} onClick={() => onSetWallpaper?.()}>
            {t('wallpaper.changeNow')}
          </button>
          <button type="button" className="btn ghost" onClick={() => onOpenSettings?.()}>
            {t('settings.title')}
          </button>
          <button type="button" className="btn ghost" onClick={() => onHowToUse?.()}>
            {t('wallpaper.howToUse')}
          </button>
        </span>
      </div>
      {problem ? (
        <p className="photos-error" role="alert">
          {problem}
        </p>
      ) : null}
      <div className="photo-picker">
        <div className="photo-pane photo-pane--available" aria-label={t('photos.paneLeftAria')} role="region">
          <div className="photo-pane__head">
            <small>{t('photos.pageInfo', { page, totalPages, total: available.totalCount })}</small>
            <small>{available.totalCount === 0 ? t('photos.rangeNone') : t('photos.rangeInfo', { start, end })}</small>
            <small className="secondary-text">{t('photos.dragHint')}</small>
          </div>
          <div className="photo-pane__tools">
            <button
              type="button"
              className="btn ghost"
              onClick={() =>
                setCheckedLeft(
                  leftChosen.length === available.photos.length
                    ? new Set()
                    : new Set(available.photos.map((photo) => photo.photoId)),
                )
              }
            >
              {leftChosen.length === available.photos.length && leftChosen.length > 0
                ? t('photos.deselectAll')
                : t('photos.selectAll')}
            </button>
            <button
              type="button"
              className="btn primary"
              disabled={leftChosen.length === 0}
              onClick={() =>
                ask('photos.confirmMoveTitle', 'photos.confirmMoveMsg', { count: leftChosen.length }, () =>
                  add(leftChosen),
                )
              }
            >
              {t('photos.moveToSelected')}
            </button>
          </div>
          {loadingPage ? (
            <p className="secondary-text" role="status">
              {t('common.loading')}
            </p>
          ) : available.photos.length === 0 ? (
            <p className="photo-pane__empty secondary-text">{t('photos.emptyAvailable')}</p>
          ) : (
            <TileGrid
              items={available.photos}
              renderTile={(photo, index) => (
                <Tile
                  key={photo.photoId}
                  t={t}
                  photo={photo}
                  picture={thumbnailOf(photo, ready)}
                  checked={checkedLeft.has(photo.photoId)}
                  pane="available"
                  actions={actions}
                  index={index}
                  count={available.photos.length}
                />
              )}
            />
          )}
          <div className="photo-pane__pages">
            <button type="button" className="btn ghost" disabled={page <= 1} onClick={() => setPage(page - 1)}>
              {t('photos.prev50')}
            </button>
            <button type="button" className="btn ghost" disabled={page >= totalPages} onClick={() => setPage(page + 1)}>
              {t('photos.next50')}
            </button>
          </div>
        </div>
        <div
          className="photo-pane photo-pane--selected"
          aria-label={t('photos.paneRightAria')}
          role="region"
          onDragOver={(event) => event.preventDefault()}
          onDrop={drop}
        >
          <div className="photo-pane__head">
            <strong>{t('photos.selectedPhotos')}</strong>
            <small>
              {selected.length}
              {Number.isFinite(limit) ? ` / ${limit}` : ''}
            </small>
          </div>
          <div className="photo-pane__tools">
            <button
              type="button"
              className="btn coral"
              disabled={saving}
              onClick={() => ask('photos.confirmSaveTitle', 'photos.confirmSaveMsg', undefined, () => save(selected))}
            >
              {saving ? t('photos.saving') : t('photos.saveSelection')}
            </button>
            <button
              type="button"
              className="btn ghost"
              disabled={saving || checkedRight.size === 0}
              onClick={() =>
                ask('photos.confirmCancelTitle', 'photos.confirmCancelMsg', { count: checkedRight.size }, () => {
                  const next = selected.filter((photo) => !checkedRight.has(photo.photoId))
                  setCheckedRight(new Set())
                  setSelected(next)
                  save(next)
                })
              }
            >
              {t('photos.cancelSelection')}
            </button>
          </div>
          {saving ? (
            <p className="secondary-text" role="status">
              {t('photos.saving')}
            </p>
          ) : null}
          {selected.length === 0 ? (
            <p className="photo-pane__empty secondary-text">
              {loadingSelected ? t('photos.emptySelectedLoading') : t('photos.emptySelected')}
            </p>
          ) : (
            <TileGrid
              items={selected}
              renderTile={(photo, index) => (
                <Tile
                  key={photo.photoId}
                  t={t}
                  photo={photo}
                  picture={thumbnailOf(photo, ready)}
                  checked={checkedRight.has(photo.photoId)}
                  pane="selected"
                  actions={actions}
                  index={index}
                  count={selected.length}
                />
              )}
            />
          )}
        </div>
      </div>
      <ConfirmDialog
        open={confirmation !== null}
        title={confirmation?.title}
        message={confirmation?.message}
        onCancel={() => setConfirmation(null)}
        onConfirm={() => {
          const action = confirmation?.action
          setConfirmation(null)
          action?.()
        }}
      />
    </section>
  )
}
