// Print Studio as a hook over studioState.js: the photo chosen and its
// full-size picture, the orientation that follows it, the export, and the
// print failure told in the page's own words.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'react'
import { toAssetUrl } from '../api/assetUrl.js'
import { errorText } from '../api/bridge.js'
import { logIgnored } from '../api/ignored.js'
import { viewerDisplaySrc } from '../api/viewer.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { withPhotoId } from './printCatalog.js'
import { startingStudio, studioReducer } from './studioState.js'

// The address of the photo's full-size picture. A reply for a selection that
// has changed meanwhile is dropped.
function useDisplaySource(photo) {
  const [source, setSource] = useState('')
  useEffect(() => {
    if (!photo) {
      setSource('')
      return undefined
    }
    if (photo.localOriginalDataUrl) {
      setSource(photo.localOriginalDataUrl)
      return undefined
    }
    const fallback = toAssetUrl(photo.localThumbnailPath) || photo.localThumbnailDataUrl || ''
    const original = photo.localOriginalPath
    if (!original) {
      setSource(fallback)
      return undefined
    }
    let cancelled = false
    viewerDisplaySrc(original).then(
      (reply) => {
        if (!cancelled) setSource(toAssetUrl(reply) || toAssetUrl(original) || fallback)
      },
      () => {
        if (!cancelled) setSource(toAssetUrl(original) || fallback)
      },
    )
    return () => {
      cancelled = true
    }
  }, [photo])
  return source
}

// The orientation follows the photo: its recorded size, else its picture.
function useOrientationOf(photo, photoSrc, update) {
  useLayoutEffect(() => {
    const width = photo?.metadata?.width
    const height = photo?.metadata?.height
    if (width && height) {
      update({ landscape: width > height })
      return undefined
    }
    if (!photoSrc) return undefined
    let current = true
    const picture = new window.Image()
    picture.onload = () => {
      if (current) update({ landscape: picture.naturalWidth > picture.naturalHeight })
    }
    picture.src = photoSrc
    return () => {
      current = false
      picture.onload = null
    }
  }, [photo, photoSrc, update])
}

export function usePrintStudio({ photos, initialPhotoId, onExport }) {
  const t = useTranslate()
  const list = useMemo(() => (Array.isArray(photos) ? photos : []), [photos])
  const [state, dispatch] = useReducer(studioReducer, initialPhotoId, startingStudio)
  const exportingRef = useRef(false)
  const { selectedId, config } = state
  const photo = useMemo(() => list.find((item) => item.photoId === selectedId), [list, selectedId])
  const photoSrc = useDisplaySource(photo)
  const update = useCallback((changes) => dispatch({ type: 'configChanged', changes }), [])
  useOrientationOf(photo, photoSrc, update)

  // The request as it is sent: the chosen photo's id first.
  const sent = useMemo(() => withPhotoId(config, selectedId), [config, selectedId])

  // One export at a time: a second click before the first has drawn its
  // state is let go too.
  const startExport = async () => {
    if (exportingRef.current) return
    exportingRef.current = true
    dispatch({ type: 'exportStarted' })
    try {
      await onExport?.(withPhotoId(config, selectedId))
    } catch (failure) {
      // The host shows the outcome.
      logIgnored('the print file export', failure)
    } finally {
      exportingRef.current = false
      dispatch({ type: 'exportEnded' })
    }
  }

  // In a dialog of the page's own: the engine's alert box would be titled with
  // the page's address and its button in the desktop's language.
  const showPrintError = useCallback(
    (failure) => dispatch({ type: 'printFailed', text: t('print.printError', { error: errorText(t, failure) }) }),
    [t],
  )
  const closeFinal = useCallback(() => dispatch({ type: 'finalClosed' }), [])

  return {
    state,
    list,
    photo,
    photoSrc,
    sent,
    update,
    startExport,
    showPrintError,
    closeFinal,
    select: (photoId) => dispatch({ type: 'photoSelected', photoId }),
    chooseTab: (tab) => dispatch({ type: 'tabChosen', tab }),
    openFinal: () => dispatch({ type: 'finalOpened' }),
    closeFailure: () => dispatch({ type: 'failureClosed' }),
  }
}
