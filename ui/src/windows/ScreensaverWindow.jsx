import { useEffect, useEffectEvent, useRef, useState } from 'react'
import { Autoplay, EffectCreative, EffectFade } from 'swiper/modules'
import { Swiper, SwiperSlide } from 'swiper/react'
import { toAssetUrl } from '../api/assetUrl.js'
import {
  loadScreensaverImages,
  screensaverActive,
  screensaverStop,
  verifyScreensaverPin,
} from '../api/commands.js'
import { destroyWindow } from '../api/currentWindow.js'
import { ignoreFailure, ignoreRepeatedFailure, logIgnored } from '../api/ignored.js'
import { useNativeEvent } from '../api/useNativeEvent.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { pickTransition, randomOrder } from '../screensaver/transitions.js'

export const SCREENSAVER_SLIDE_MS = 5000
export const SCREENSAVER_TRANSITION_MS = 1200
// Input right after the window appears is the movement that was still going on.
export const SCREENSAVER_ARMING_MS = 800
export const SCREENSAVER_POLL_MS = 2000
export const PIN_LENGTH = 4

const MODULES = [Autoplay, EffectFade, EffectCreative]
const POINTER_EVENTS = ['mousemove', 'mousedown', 'wheel']

function useImages(monitorIndex, random) {
  const [images, setImages] = useState([])
  useEffect(() => {
    let live = true
    loadScreensaverImages(monitorIndex).then(
      (paths) => {
        if (!live) return
        const list = Array.isArray(paths) ? paths : []
        setImages(randomOrder(list, random).map(toAssetUrl).filter(Boolean))
      },
      (failure) => {
        logIgnored('load_screensaver_images', failure)
        if (live) setImages([])
      },
    )
    return () => {
      live = false
    }
  }, [monitorIndex, random])
  return images
}

// Ends the page's own window once the screensaver has stopped: on the stop
// event or when the poll finds it no longer active. The shell refuses both the
// subscription and the self-destruction for these windows (the native stop
// destroys them); the refusals are ignored.
function useEndWatch() {
  const closed = useRef(false)
  const closeOnce = () => {
    if (closed.current) return
    closed.current = true
    destroyWindow().catch(ignoreFailure('closing the screensaver window'))
  }
  useNativeEvent('screensaver-stopped', closeOnce)
  const pollAnswered = useEffectEvent((active) => {
    if (active === false) closeOnce()
  })
  useEffect(() => {
    let live = true
    const pollFailed = ignoreRepeatedFailure('screensaver_active')
    const poll = setInterval(() => {
      screensaverActive().then((active) => live && pollAnswered(active), pollFailed)
    }, SCREENSAVER_POLL_MS)
    return () => {
      live = false
      clearInterval(poll)
    }
  }, [])
}

function useArmed() {
  const armed = useRef(false)
  useEffect(() => {
    const timer = setTimeout(() => {
      armed.current = true
    }, SCREENSAVER_ARMING_MS)
    return () => clearTimeout(timer)
  }, [])
  return armed
}

function PinCard({ digits, wrong }) {
  const t = useTranslate()
  return (
    <div className="screensaver-pin-overlay">
      <div className={wrong ? 'screensaver-pin-card pin-shake' : 'screensaver-pin-card'}>
        <div className="screensaver-pin-icon">🔒</div>
        <div className="screensaver-pin-title">{t('screensaver.pinTitle')}</div>
        <div className="screensaver-pin-dots">
          {Array.from({ length: PIN_LENGTH }, (_, at) => (
            <span key={at} className={at < digits.length ? 'screensaver-pin-dot filled' : 'screensaver-pin-dot'} />
          ))}
        </div>
        {wrong ? <div className="screensaver-pin-error">{t('screensaver.pinError')}</div> : null}
      </div>
    </div>
  )
}

export function ScreensaverWindow({ monitorIndex, pinMode = false, random = Math.random }) {
  const images = useImages(monitorIndex, random)
  const [transition] = useState(() => pickTransition(random))
  const [cardShown, setCardShown] = useState(false)
  const [digits, setDigits] = useState('')
  const [wrong, setWrong] = useState(false)
  const checking = useRef(false)
  const armed = useArmed()
  useEndWatch()

  useEffect(() => {
    // Each input asks again; a stop that fails leaves the screensaver showing.
    const stopFailed = ignoreRepeatedFailure('screensaver_stop')
    const onPointer = () => {
      if (!armed.current) return
      if (pinMode) setCardShown(true)
      else screensaverStop().catch(stopFailed)
    }
    const onKey = (event) => {
      if (!pinMode) {
        if (armed.current) screensaverStop().catch(stopFailed)
        return
      }
      const key = event.key
      if (/^[0-9]$/.test(key)) {
        setCardShown(true)
        setDigits((typed) => (typed + key).slice(0, PIN_LENGTH))
      } else if (key === 'Backspace') {
        setDigits((typed) => typed.slice(0, -1))
        setWrong(false)
      } else if (key === 'Escape') {
        setCardShown(false)
        setDigits('')
        setWrong(false)
      }
    }
    for (const type of POINTER_EVENTS) window.addEventListener(type, onPointer)
    window.addEventListener('keydown', onKey)
    return () => {
      for (const type of POINTER_EVENTS) window.removeEventListener(type, onPointer)
      window.removeEventListener('keydown', onKey)
    }
  }, [pinMode, armed])

  useEffect(() => {
    if (!pinMode || digits.length < PIN_LENGTH || checking.current) return
    checking.current = true
    verifyScreensaverPin(digits)
      .then(
        (right) => {
          if (right === true) {
            screensaverStop().catch(ignoreFailure('screensaver_stop'))
          } else {
            setWrong(true)
            setDigits('')
          }
        },
        // A refused check (during its back-off, say) is not a wrong PIN.
        () => setDigits(''),
      )
      .finally(() => {
        checking.current = false
      })
  }, [pinMode, digits])

  return (
    <div className="screensaver-root">
      {images.length > 0 ? (
        <Swiper
          className="screensaver-swiper"
          modules={MODULES}
          {...transition}
          speed={SCREENSAVER_TRANSITION_MS}
          autoplay={{ delay: SCREENSAVER_SLIDE_MS, disableOnInteraction: false }}
          loop={images.length >= 2}
          allowTouchMove={false}
          simulateTouch={false}
        >
          {images.map((source, at) => (
            <SwiperSlide key={`${at}:${source}`}>
              <img className="screensaver-image" src={source} alt="" draggable={false} />
            </SwiperSlide>
          ))}
        </Swiper>
      ) : null}
      {pinMode && cardShown && images.length > 0 ? <PinCard digits={digits} wrong={wrong} /> : null}
    </div>
  )
}
